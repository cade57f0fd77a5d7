/*
 * Checks when the passes of a scrolling label start, how long they last and where the text is
 * shown while they run. The tests show a label through the shared fixture, move the clock with
 * advance() and compare presentedX(), the centre of the text, with positions worked out by hand.
 * The recording label logs pass starts and completion reports in vectors, so a test clears them
 * before the stretch it wants to count. Unless a test sets otherwise, a pass rests for 1 s and
 * then moves for 7 s.
 */
#include <algorithm>
#include <cmath>

#include "MarqueeTestSupport.h"

namespace marquee_testing {
namespace {

using Passes = MarqueeTest;

// Intervals between the last passes started (the first starts may repeat at display time,
// when the window's layout pass lays the label out again).
std::vector<double> intervals(const std::vector<double>& starts) {
    // Zero or one start gives an empty result, and starts at the same moment count once: {0, 0, 8,
    // 16} gives {8, 8}.
    std::vector<double> out;
    for (size_t i = 1; i < starts.size(); ++i)
        if (starts[i] - starts[i - 1] > 1e-9) out.push_back(starts[i] - starts[i - 1]);
    return out;
}

TEST_F(Passes, PassesRepeatWithTheDurationOfTheType) {
    struct Case {
        const char* name;
        MarqueeType type;
        SpeedLimit speed;
        double leading, trailing;
        double pass;  // seconds from one pass start to the next
    };
    // D is the movement time and A the rest of 1 s. The continuous types travel the text plus the
    // fade, 300 + 10 = 310 points, and rest once per pass. The others rest at both ends, and the
    // back and forth types cover 300 + 5 + 5 - 200 = 110 points twice.
    const std::vector<Case> cases = {
        {"continuous: D + A", MarqueeType::continuous, SpeedLimit::duration(7), 0, 0, 8},
        {"continuousReverse at a rate: 310 / 62 + 1", MarqueeType::continuousReverse, SpeedLimit::rate(62), 0, 0, 6},
        {"leftRight: 2D + 2A", MarqueeType::leftRight, SpeedLimit::duration(7), 5, 5, 16},
        {"leftRight at rate 50 over 110 points: 2 x 2.2 + 2", MarqueeType::leftRight, SpeedLimit::rate(50), 5, 5, 6.4},
        {"rightLeft: 2D + 2A", MarqueeType::rightLeft, SpeedLimit::duration(3), 0, 0, 8},
        {"left: D + 2A, and it repeats", MarqueeType::left, SpeedLimit::duration(7), 0, 0, 9},
        {"right at rate 50 over 100 points: 2 + 2", MarqueeType::right, SpeedLimit::rate(50), 0, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = showLabel(300, [&](MarqueeLabel& l) {
            l.setType(c.type);
            l.setSpeed(c.speed);
            l.setLeadingBuffer(c.leading);
            l.setTrailingBuffer(c.trailing);
            l.setFadeLength(10);
        });
        // Drops the starts made at display time, so only repetitions count. In the first row these
        // come at 8, 16 and 24 s, which gives the two gaps asserted below; the extra 0.01 s makes
        // sure that the third start is reached.
        label->passStarts.clear();
        advance(c.pass * 3 + 0.01);
        const auto gaps = intervals(label->passStarts);
        ASSERT_EQ(gaps.size(), 2u);
        for (double g : gaps) EXPECT_NEAR(g, c.pass, 1e-6);
        // The rows share one window, so a label left in it would go on scrolling while the next
        // row moves the clock.
        label->removeFromSuperview();
    }
}

TEST_F(Passes, RateSpeedGivesTheMovementTime) {
    auto label = showLabel(300, [](MarqueeLabel& l) {
        l.setType(MarqueeType::leftRight);
        l.setLeadingBuffer(5);
        l.setTrailingBuffer(5);
        l.setSpeed(SpeedLimit::rate(50));
    });
    EXPECT_DOUBLE_EQ(label->awayOffset(), -110);
    // One way only: 110 / 50 = 2.2 s, without the way back and the two rests that make up the 6.4
    // s between starts.
    EXPECT_NEAR(label->passDuration(), 2.2, 1e-12);
}

TEST_F(Passes, ContinuousTextMovesLinearlyAndComesBackHome) {
    auto label = showLabel(300, [](MarqueeLabel& l) { l.setFadeLength(10); });
    struct Sample {
        double at;  // seconds into the pass
        double x;
    };
    // Home centre 150; away offset -310 over 7 s after a 1 s rest.
    const std::vector<Sample> samples = {{0.5, 150}, {1.0, 150}, {4.5, -5}, {7.999, 150 - 310 * 6.999 / 7},
                                         {8.5, 150}, {12.5, -5}};
    // At 4.5 s the text has moved for 3.5 of its 7 s, so it stands at 150 - 310 / 2 = -5. The
    // second pass begins at 8 s: the sample at 8.5 s falls in its rest, and 12.5 s is again 4.5 s
    // into a pass.
    const double start = now();
    for (const auto& s : samples) {
        // advance() takes a length of time, so the target is turned into what is left until then;
        // rounding does not add up from sample to sample.
        advance(start + s.at - now());
        EXPECT_NEAR(presentedX(*label), s.x, 1e-6) << "at " << s.at;
    }
}

TEST_F(Passes, LeftTextRestsAtTheFarEndUntilTheNextPass) {
    auto label = showLabel(300, [](MarqueeLabel& l) { l.setType(MarqueeType::left); });
    const double start = now();
    advance(8.5);  // 1 s rest, 7 s movement, now resting away
    EXPECT_NEAR(presentedX(*label), 50, 1e-6);
    EXPECT_TRUE(label->awayFromHome());
    // A pass lasts 1 + 7 + 1 = 9 s. At 9.2 s the second one is still resting, so the text has
    // jumped from 50 to 150 without a movement back.
    advance(start + 9.2 - now());  // the next pass has begun at home
    EXPECT_NEAR(presentedX(*label), 150, 1e-6);
    EXPECT_FALSE(label->awayFromHome());
}

TEST_F(Passes, TapToScrollRunsOnePassUntilTapped) {
    auto label = showLabel(300, [](MarqueeLabel& l) { l.setTapToScroll(true); });
    ASSERT_FALSE(label->passStarts.empty()) << "the first pass runs";
    label->passStarts.clear();
    // Long enough for the first pass to end at 8 s and for a second to show up if the label
    // repeated.
    advance(20);
    EXPECT_TRUE(label->passStarts.empty()) << "no repetition";
    EXPECT_FALSE(scrolling(*label));
    EXPECT_FALSE(label->awayFromHome());

    window_->tap(CGPoint{100, 10});
    pump();
    ASSERT_EQ(label->passStarts.size(), 1u) << "a tap at home starts a pass";
    // 1 s of rest and 3.5 of 7 s of movement: 150 - 300 / 2 = 0.
    advance(4.5);
    EXPECT_NEAR(presentedX(*label), 0, 1e-6) << "half way over -300";
    window_->tap(CGPoint{100, 10});
    pump();
    EXPECT_EQ(label->passStarts.size(), 1u) << "a tap while away changes nothing";
}

// A left or right pass that does not repeat leaves its text at the far end; what starts a pass
// from home (a tap, startScrollNow, releasing the hold) starts the next one from there.
TEST_F(Passes, LeftAndRightStartAgainAfterAPassThatRestsAtTheFarEnd) {
    // The tap rows use tap to scroll. The other two hold the label and differ only in what starts
    // the second pass.
    enum class Trigger { tap, startScrollNow, releaseHold };
    struct Case {
        const char* name;
        MarqueeType type;
        Trigger trigger;
        double home, farEnd;  // centres of the text: 300 points in a label 200 wide
    };
    // A left text has its centre at 300 / 2 = 150 at home and ends 100 points further left. A
    // right text mirrors this: 200 - 150 = 50 at home, 150 at the far end.
    const std::vector<Case> cases = {
        {"left, tapped", MarqueeType::left, Trigger::tap, 150, 50},
        {"right, tapped", MarqueeType::right, Trigger::tap, 50, 150},
        {"left, held, started now", MarqueeType::left, Trigger::startScrollNow, 150, 50},
        {"right, held, started now", MarqueeType::right, Trigger::startScrollNow, 50, 150},
        {"left, hold released", MarqueeType::left, Trigger::releaseHold, 150, 50},
        {"right, hold released", MarqueeType::right, Trigger::releaseHold, 50, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = showLabel(300, [&](MarqueeLabel& l) {
            l.setType(c.type);
            if (c.trigger == Trigger::tap) l.setTapToScroll(true);
            else l.setHoldScrolling(true);
        });
        // A held label does not start by itself, so its first pass has to be started by hand.
        if (c.trigger != Trigger::tap) label->startScrollNow();
        ASSERT_TRUE(scrolling(*label)) << "the first pass runs";
        label->returns.clear();  // relayouts at display time
        advance(9.5);  // 1 s rest, 7 s movement, 1 s rest: the pass has ended
        EXPECT_NEAR(presentedX(*label), c.farEnd, 1e-6) << "resting at the far end";
        EXPECT_TRUE(label->awayFromHome());
        // One report for the one pass: true for a pass that ended, where an interrupted one gives
        // false.
        EXPECT_EQ(label->returns, std::vector<bool>{true});
        label->passStarts.clear();

        switch (c.trigger) {
            case Trigger::tap:
                window_->tap(CGPoint{100, 10});
                pump();
                break;
            case Trigger::startScrollNow: label->startScrollNow(); break;
            case Trigger::releaseHold: label->setHoldScrolling(false); break;
        }
        ASSERT_EQ(label->passStarts.size(), 1u) << "a new pass";
        EXPECT_NEAR(presentedX(*label), c.home, 1e-6) << "from home";
        EXPECT_EQ(label->returns, std::vector<bool>{true}) << "the ended pass is not reported again, as interrupted";
        // 100 lies midway between 50 and 150, so one value serves both directions.
        advance(4.5);
        EXPECT_NEAR(presentedX(*label), 100, 1e-6) << "half way";
        label->removeFromSuperview();
    }
}

TEST_F(Passes, StartScrollNowOverridesAHoldButNotARunningPass) {
    auto label = showLabel(300, [](MarqueeLabel& l) { l.setHoldScrolling(true); });
    EXPECT_FALSE(scrolling(*label));
    label->startScrollNow();
    ASSERT_TRUE(scrolling(*label));
    EXPECT_EQ(label->passStarts.size(), 1u);
    advance(3);
    label->startScrollNow();
    EXPECT_EQ(label->passStarts.size(), 1u);
    // 3 + 6 = 9 s goes past the end of the forced pass at 8 s, where the hold counts again.
    advance(6);
    EXPECT_FALSE(scrolling(*label)) << "held: no second pass";
}

TEST_F(Passes, ReleasingAHoldOrForcingStartsAPassFromHome) {
    auto held = showLabel(300, [](MarqueeLabel& l) { l.setHoldScrolling(true); });
    held->setHoldScrolling(false);
    EXPECT_TRUE(scrolling(*held));

    auto fitting = showLabel(150, [](MarqueeLabel&) {});
    EXPECT_FALSE(scrolling(*fitting));
    fitting->setForceScrolling(true);
    EXPECT_TRUE(scrolling(*fitting));
    // The text of 150 points would fit, yet it travels its whole width, as a continuous text does.
    EXPECT_DOUBLE_EQ(fitting->awayOffset(), -150);
}

TEST_F(Passes, ProgressAndAwayFromHomeFollowTheDisplayedText) {
    // The progress is optional: a label that was never displayed has none, while one resting at
    // home has 0.
    auto hidden = makeLabel(300);
    EXPECT_FALSE(hidden->scrollProgress()) << "never displayed";
    EXPECT_FALSE(hidden->awayFromHome());

    auto label = showLabel(300, [](MarqueeLabel&) {});
    EXPECT_EQ(label->scrollProgress(), 0.0);
    EXPECT_FALSE(label->awayFromHome());
    advance(4.5);
    EXPECT_NEAR(*label->scrollProgress(), 0.5, 1e-9);
    EXPECT_TRUE(label->awayFromHome());
}

TEST_F(Passes, RelayoutStopsThePassAndTellsTheCompletion) {
    auto label = showLabel(300, [](MarqueeLabel&) {});
    advance(3);
    label->returns.clear();
    // The relayout happens inside the setter, 2 s into the movement, so the report is there
    // without moving the clock. It also starts a new pass.
    label->setType(MarqueeType::leftRight);
    ASSERT_FALSE(label->returns.empty());
    EXPECT_FALSE(label->returns.front()) << "interrupted while away";
    EXPECT_TRUE(scrolling(*label));
    EXPECT_NEAR(presentedX(*label), 150, 1e-6) << "back home";
}

TEST_F(Passes, AFreedLabelEndsItsLoop) {
    std::weak_ptr<RecordingLabel> weak;
    {
        auto label = showLabel(300, [](MarqueeLabel&) {});
        weak = label;
        advance(3);
        label->removeFromSuperview();
    }
    // Expired as soon as the window and this scope let go, so the running pass must not own the
    // label. Moving the clock on then goes past the times of further passes with no label left.
    EXPECT_TRUE(weak.expired());
    advance(20);
}

TEST_F(Passes, CustomSequenceDrivesTheText) {
    using Position = ScrollStep::Position;
    const auto linear = UIViewAnimationCurve::Linear;
    auto label = showLabel(300, [&](MarqueeLabel& l) {
        l.setType(MarqueeType::left);  // away offset -100, home centre 150
        // The first number of a step is the time since the step before, so this pass takes 0 + 2 +
        // 1 + 1 = 4 s and no rest is added. The sample at 5 s is therefore 1 s into the second
        // pass, at 125 again.
        l.setScrollSequence(MarqueeSequence{
            ScrollStep::make(0, linear, Position::home(), EdgeFade{}),
            ScrollStep::make(2, linear, Position::partial(0.5), EdgeFade{}),
            ScrollStep::make(1, linear, Position::away(), EdgeFade{}),
            ScrollStep::make(1, linear, Position::home(), EdgeFade{}),
        });
    });
    const double start = now();
    struct Sample {
        double at, x;
    };
    for (const auto& s : std::vector<Sample>{{1, 125}, {2, 100}, {2.5, 75}, {3, 50}, {3.5, 100}, {5, 125}}) {
        advance(start + s.at - now());
        EXPECT_NEAR(presentedX(*label), s.x, 1e-6) << "at " << s.at;
    }
    // Searches the whole list, which was not cleared after display and may hold other reports.
    EXPECT_NE(std::find(label->returns.begin(), label->returns.end(), true), label->returns.end())
        << "the finished pass reported its return";
}

TEST_F(Passes, ValuesReadAtRelayoutDoNotTouchTheRunningPass) {
    auto label = showLabel(300, [](MarqueeLabel&) {});
    const double start = now();
    const int relayouts = label->relayouts;
    // With the new delay of 3 s the text would have moved for only 1.5 s at 4.5 s, and would not
    // be half way.
    label->setAnimationDelay(3);
    label->setAnimationCurve(UIViewAnimationCurve::EaseIn);
    label->setScrollSequence(MarqueeSequence{});
    EXPECT_EQ(label->relayouts, relayouts);
    advance(start + 4.5 - now());
    EXPECT_NEAR(presentedX(*label), 0, 1e-6) << "still the old linear movement over -300";
}

}  // namespace
}  // namespace marquee_testing
