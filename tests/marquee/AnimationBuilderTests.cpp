/*
 * Checks how a marquee sequence of scroll and fade steps becomes two keyframe animations, one
 * moving the text and one changing the colours of its fade mask. Scroll steps alone set the
 * duration; makeFadeAnimation is then given that duration so that both animations share one time
 * scale. Most tests hold the label still and look at the built animations without running them.
 * The later tests check the sequences the label makes for itself.
 */
#include "MarqueeTestSupport.h"

namespace marquee_testing {
namespace {

using Builders = MarqueeTest;
using Position = ScrollStep::Position;
constexpr auto kLinear = UIViewAnimationCurve::Linear;
constexpr auto kEaseIn = UIViewAnimationCurve::EaseIn;

// Takes the x of each keyframe. The values are centres of the text, so a 300 wide text whose left
// edge is at 0 gives 150.
std::vector<double> xs(const CAKeyframeAnimation& a) {
    std::vector<double> out;
    for (const auto& v : a.values()) out.push_back(std::get<CGPoint>(v).x);
    return out;
}

// The scroll steps take 0, 2 and 2 seconds, 4 in all, so they fall at 0, 2 and 4 s, which gives
// key times 0, 0.5 and 1. Fade steps add nothing to that sum. Away is 100 points to the left here,
// so the centre goes from 150 through 100 at the halfway position to 50.
TEST_F(Builders, ScrollAnimationFromACustomSequence) {
    auto label = showLabel(300, [](MarqueeLabel& l) {
        l.setType(MarqueeType::left);
        l.setHoldScrolling(true);
    });
    const MarqueeSequence sequence = {
        FadeStep::make(0.5, kLinear, EdgeFade::leading),  // first: ignored
        ScrollStep::make(0, kLinear, Position::home(), EdgeFade::trailing),
        ScrollStep::make(2, kEaseIn, Position::partial(0.5), EdgeFade{}),
        FadeStep::make(-0.5, kLinear, EdgeFade{EdgeFade::leading, EdgeFade::trailing}),
        ScrollStep::make(2, kLinear, Position::away(), EdgeFade::leading),
        FadeStep::make(-0.5, kLinear, EdgeFade{}),  // last and negative: dropped
    };
    const auto scroll = label->makeScrollAnimation(sequence);
    EXPECT_EQ(scroll.duration, 4);
    EXPECT_EQ(scroll.animation->keyPath(), "position");
    EXPECT_EQ(scroll.animation->keyTimes(), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(xs(*scroll.animation), (std::vector<double>{150, 100, 50}));
    // Three keyframes have two stretches between them, and each stretch uses the curve of the step
    // it leads to. The first function is therefore the ease-in of the partial step, and the home
    // step's curve is not used.
    ASSERT_EQ(scroll.animation->timingFunctions().size(), 2u);
    EXPECT_EQ(*scroll.animation->timingFunctions()[0],
              *CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn));

    // A negative fade time counts back from the next scroll step: the away step is at 4 s, so the
    // fade lands at 3.5 s and 3.5 / 4 = 0.875. The closing fade step has no scroll step after it
    // to count back from.
    const auto fade = label->makeFadeAnimation(sequence, scroll.duration);
    EXPECT_EQ(fade->keyPath(), "colors");
    // Kept: the three scroll steps and the fade 0.5 s before the last one.
    EXPECT_EQ(fade->keyTimes(), (std::vector<double>{0, 0.5, 0.875, 1}));
    // Black in the mask shows the text and clear hides it. The four colours run from the left edge
    // to the right, so a clear first entry fades the left side and a clear last entry the right.
    const CGColor k = CGColor::black(), o = CGColor::clear();
    ASSERT_EQ(fade->values().size(), 4u);
    EXPECT_EQ(std::get<std::vector<CGColor>>(fade->values()[0]), (std::vector<CGColor>{k, k, k, o}));
    EXPECT_EQ(std::get<std::vector<CGColor>>(fade->values()[1]), (std::vector<CGColor>{k, k, k, k}));
    EXPECT_EQ(std::get<std::vector<CGColor>>(fade->values()[2]), (std::vector<CGColor>{o, k, k, o}));
    EXPECT_EQ(std::get<std::vector<CGColor>>(fade->values()[3]), (std::vector<CGColor>{o, k, k, k}));
    EXPECT_EQ(fade->timingFunctions().size(), 3u);
}

// If the opening fade were counted, it would add a keyframe or shift the others. The scroll steps
// take 1 and 3 seconds, so home is at 1 / 4 = 0.25 and away at 1. The times do not start at 0
// because the first scroll step has a duration of its own.
TEST_F(Builders, AFadeStepOpeningTheSequenceIsIgnoredWhateverItsTime) {
    auto label = showLabel(300, [](MarqueeLabel& l) {
        l.setType(MarqueeType::left);
        l.setHoldScrolling(true);
    });
    for (double opening : {0.5, 0.0, -0.5}) {
        SCOPED_TRACE(opening);
        const MarqueeSequence sequence = {
            FadeStep::make(opening, kLinear, EdgeFade::leading),
            ScrollStep::make(1, kLinear, Position::home(), EdgeFade::trailing),
            ScrollStep::make(3, kLinear, Position::away(), EdgeFade{}),
        };
        const auto scroll = label->makeScrollAnimation(sequence);
        EXPECT_EQ(scroll.animation->keyTimes(), (std::vector<double>{0.25, 1}));
        const auto fade = label->makeFadeAnimation(sequence, scroll.duration);
        EXPECT_EQ(fade->keyTimes(), (std::vector<double>{0.25, 1}));
        const CGColor k = CGColor::black(), o = CGColor::clear();
        ASSERT_EQ(fade->values().size(), 2u);
        EXPECT_EQ(std::get<std::vector<CGColor>>(fade->values()[0]), (std::vector<CGColor>{k, k, k, o}));
        EXPECT_EQ(fade->timingFunctions().size(), 1u);
    }
}

// For a type that starts from the right, the leading edge is the right one. EdgeFade::leading
// therefore clears the last colour here, where the left type clears the first.
TEST_F(Builders, RightTypesMirrorTheFadeColours) {
    auto label = showLabel(300, [](MarqueeLabel& l) {
        l.setType(MarqueeType::rightLeft);
        l.setHoldScrolling(true);
    });
    const MarqueeSequence sequence = {ScrollStep::make(1, kLinear, Position::home(), EdgeFade::leading)};
    const auto fade = label->makeFadeAnimation(sequence, 1);
    const CGColor k = CGColor::black(), o = CGColor::clear();
    EXPECT_EQ(std::get<std::vector<CGColor>>(fade->values()[0]), (std::vector<CGColor>{k, k, k, o}));
}

// With a total of 0 a key time cannot be step time divided by total, so each one has to come out
// as 0 and not as NaN. The fade step in the middle has a time of zero, not a negative one, and is
// kept, hence three fade keyframes.
TEST_F(Builders, SequencesWithoutTimeGiveZeroKeyTimes) {
    auto label = showLabel(300, [](MarqueeLabel& l) { l.setHoldScrolling(true); });
    const MarqueeSequence instant = {
        ScrollStep::make(0, kLinear, Position::home(), EdgeFade{}),
        FadeStep::make(0, kLinear, EdgeFade::leading),
        ScrollStep::make(0, kLinear, Position::away(), EdgeFade{}),
    };
    const auto scroll = label->makeScrollAnimation(instant);
    EXPECT_EQ(scroll.duration, 0);
    EXPECT_EQ(scroll.animation->keyTimes(), (std::vector<double>{0, 0}));
    EXPECT_EQ(label->makeFadeAnimation(instant, 0)->keyTimes(), (std::vector<double>{0, 0, 0}));

    // Without a scroll step there is nowhere to move, and the fade step's 1 s does not count
    // towards the duration.
    const auto none = label->makeScrollAnimation({FadeStep::make(1, kLinear, EdgeFade{})});
    EXPECT_TRUE(none.animation->values().empty());
    EXPECT_EQ(none.duration, 0);

    // Such a sequence still runs and repeats without trouble.
    label->setScrollSequence(instant);
    label->setHoldScrolling(false);
    advance(2);
    // Passes without length must keep starting one after another. Just a minimum is checked, as
    // the exact number in two seconds is not part of the rule.
    EXPECT_GE(label->passStarts.size(), 2u);
}

// The totals come from makeScrollAnimation, so they leave out the fade steps, while the step
// counts include them.
TEST_F(Builders, BuiltInSequencesByType) {
    struct Case {
        const char* name;
        MarqueeType type;
        size_t steps;
        double total;  // sum of the scroll steps' time
    };
    const std::vector<Case> cases = {
        {"left", MarqueeType::left, 6, 9},
        {"leftRight", MarqueeType::leftRight, 9, 16},
        {"continuous", MarqueeType::continuous, 5, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = showLabel(300, [&](MarqueeLabel& l) {
            l.setType(c.type);
            l.setHoldScrolling(true);
        });
        const auto sequence = label->builtInSequence();
        EXPECT_EQ(sequence.size(), c.steps);
        EXPECT_EQ(label->makeScrollAnimation(sequence).duration, c.total);
        // Takes the label off screen so that it does not go on living beside the next case's
        // label.
        label->removeFromSuperview();
    }
}

// No type is set, and the default gives the same five steps as continuous. The text is 300 wide
// and the fade length of 10 serves as the gap, so one pass moves 310 points. After 300 of them the
// end of the text has reached the left edge, and just the gap is still passing.
TEST_F(Builders, ContinuousFadeStartsWhenTheTextHasMovedItsOwnWidth) {
    auto label = showLabel(300, [](MarqueeLabel& l) {
        l.setFadeLength(10);
        l.setHoldScrolling(true);
    });
    const auto sequence = label->builtInSequence();
    ASSERT_EQ(sequence.size(), 5u);
    // Linear: 300 / 310 of the 7 s movement, counted back from its end; the curve is inverted
    // to a hundredth of a second over the 8 s pass.
    EXPECT_NEAR(sequence[3]->timeStep(), 7 * 300.0 / 310 - 7, 7 * 1.0 / (100 * 8));
    // The expected value is about -0.226 s with a tolerance of 0.00875 s. The sign matters: a
    // negative time is counted back from the following scroll step, a positive one would not be.
    EXPECT_LT(sequence[3]->timeStep(), 0);
}

}  // namespace
}  // namespace marquee_testing
