/*
 * Checks layer and view animations at exact moments of a clock that the tests move with advance().
 * The fixture puts a view in a window and flushes the transaction, so its layer has a presentation
 * layer before a test begins. Tests then add animations, step the time, and compare presentation
 * values with hand-computed ones, or compare the calls collected by RecordingDelegate with the
 * expected sequence. Time steps often land just before or just after an animation's end, so a
 * late, early or repeated stop shows up.
 */
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "platform/ui/animation/CADisplayLink.h"
#include "platform/ui/animation/CAGradientLayer.h"
#include "platform/ui/animation/CALayer.h"
#include "platform/ui/animation/CAReplicatorLayer.h"
#include "platform/ui/kit/UIView.h"

namespace platform::testing {
namespace {

// Keeps the delegate calls in order, with finished and removed stops told apart, so that comparing
// the whole list also catches missing and repeated calls.
struct RecordingDelegate : CAAnimationDelegate {
    void animationDidStart(CAAnimation& a) override { events.push_back("start"); }
    void animationDidStop(CAAnimation& a, bool finished) override {
        events.push_back(finished ? "stop:finished" : "stop:removed");
        // The mark is optional: an animation without one adds to events but not to marks.
        const Value* mark = a.valueForKey("mark");
        if (mark) marks.push_back(mark->stringValue());
    }
    std::vector<std::string> events;
    std::vector<std::string> marks;
};

class Animations : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window_ = makeWindow();
        view_ = UIView::make(CGRectMake(0, 0, 100, 20));
        window_->addSubview(view_);
        // Commits the new view. Without this the layer would have no presentation layer yet, and
        // presentedX() would dereference null.
        CATransaction::flush();
    }
    CALayer& layer() { return *view_->layer(); }
    // Reads the x that is on display at the current time, while the model position may already
    // hold the final value.
    double presentedX() { return std::get<CGPoint>(layer().presentationLayer()->valueForKeyPath("position")).x; }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> view_;
};

TEST(TimingFunction, NamedCurvesMatchKnownValues) {
    struct Case {
        const char* name;
        std::vector<double> expected;  // at x = 0.1, 0.25, 0.5, 0.75, 0.9
    };
    const std::vector<Case> cases = {
        {kCAMediaTimingFunctionLinear, {0.1, 0.25, 0.5, 0.75, 0.9}},
        {kCAMediaTimingFunctionEaseInEaseOut, {0.019722, 0.129162, 0.5, 0.870838, 0.980278}},
        {kCAMediaTimingFunctionEaseIn, {0.017027, 0.093465, 0.315357, 0.621862, 0.839428}},
        {kCAMediaTimingFunctionEaseOut, {0.160572, 0.378138, 0.684643, 0.906535, 0.982973}},
        {kCAMediaTimingFunctionDefault, {0.094796, 0.408511, 0.802403, 0.960459, 0.994316}},
    };
    const double xs[] = {0.1, 0.25, 0.5, 0.75, 0.9};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = CAMediaTimingFunction::functionWithName(c.name);
        // The tables for ease-in and ease-out mirror each other: ease-out at 0.1 is 1 minus
        // ease-in at 0.9, or 1 - 0.839428 = 0.160572.
        for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(f->solve(xs[i]), c.expected[i], 2e-5) << "x=" << xs[i];
        // The ends must be exact, not merely close, so that an animation starts and finishes on
        // its given values.
        EXPECT_EQ(f->solve(0), 0);
        EXPECT_EQ(f->solve(1), 1);
    }
    // Starts at -1, which none of the expected coordinates equals, so an entry left unwritten
    // fails the check.
    float p[2] = {-1, -1};
    auto ease = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
    ease->getControlPointAtIndex(1, p);
    EXPECT_FLOAT_EQ(p[0], 0.42f);
    EXPECT_FLOAT_EQ(p[1], 0.f);
    // Index 3 is the curve's fixed end point (1, 1), whereas index 1 is the first adjustable
    // control point.
    ease->getControlPointAtIndex(3, p);
    EXPECT_FLOAT_EQ(p[0], 1.f);
}

TEST_F(Animations, KeyframePresentationValuesAtVirtualTimes) {
    // Home at x=50, away at x=-150 over 4 s after a 1 s rest, with an ease-in-ease-out move,
    // then a 1 s rest: key times 0, 0.2, 1.0 of a 5 s animation.
    auto anim = CAKeyframeAnimation::animationWithKeyPath("position");
    anim->setValues({CGPoint{50, 10}, CGPoint{50, 10}, CGPoint{-150, 10}});
    anim->setKeyTimes({0, 0.2, 1.0});
    // Three values make two segments, hence two functions. The first segment goes from 50 to 50,
    // so its curve has no visible effect.
    anim->setTimingFunctions({CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear),
                              CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut)});
    anim->setDuration(5);
    layer().addAnimation(anim, "position");

    struct Sample {
        double at;
        double x;
    };
    // During the move, progress p of 4 s maps through the ease-in-ease-out curve.
    const std::vector<Sample> samples = {
        {0.0, 50},
        {0.5, 50},
        {1.0, 50},
        {1.0 + 4 * 0.25, 50 - 200 * 0.129162},
        {1.0 + 4 * 0.5, -50},
        {1.0 + 4 * 0.75, 50 - 200 * 0.870838},
        {4.9, 50 - 200 * 0.998806},
    };
    double now = 0;
    for (const auto& s : samples) {
        // Sample times are absolute, so only the difference from the previous one is advanced. At
        // t = 2 the move is 1 s into its 4 s, progress 0.25, which the curve turns into 0.129162:
        // x = 50 - 200 * 0.129162 = 24.1676. At t = 4.9 the progress is 3.9 / 4 = 0.975.
        advance(s.at - now);
        now = s.at;
        EXPECT_NEAR(presentedX(), s.x, 0.01) << "t=" << s.at;
    }
    // Removed on completion: the presentation returns to the model value.
    advance(5.0 - now + 0.01);
    EXPECT_EQ(layer().animationForKey("position"), nullptr);
    EXPECT_NEAR(presentedX(), 50, 1e-9);
}

TEST_F(Animations, DelegateHearsStartAndFinishedStop) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto anim = CABasicAnimation::animationWithKeyPath("opacity");
    anim->setFromValue(1.0);
    anim->setToValue(0.0);
    anim->setDuration(2);
    anim->setDelegate(delegate);
    anim->setValue("mark", "fade");
    layer().addAnimation(anim, "fade");
    pump();
    EXPECT_EQ(delegate->events, std::vector<std::string>{"start"});
    // Stops 1 ms short of the 2 s duration; the next step of 0.002 s crosses the end.
    advance(1.999);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"start"});
    advance(0.002);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "stop:finished"}));
    // The copy on the layer kept the caller's mark.
    EXPECT_EQ(delegate->marks, std::vector<std::string>{"fade"});
}

TEST_F(Animations, EachAnimationStopsAtItsOwnEndWhateverWasAddedBefore) {
    // A long animation, then a short one on another layer, then the short one's key replaced by
    // a longer one: every stop comes at its own animation's end, and only once.
    auto other = UIView::make(CGRectMake(0, 0, 10, 10));
    window_->addSubview(other);
    // Only the duration and the delegate differ between calls, as this test looks at when stops
    // arrive and not at the opacity.
    auto add = [](CALayer& target, const char* key, double duration, const std::shared_ptr<RecordingDelegate>& delegate) {
        auto anim = CABasicAnimation::animationWithKeyPath("opacity");
        anim->setToValue(0.0);
        anim->setDuration(duration);
        anim->setDelegate(delegate);
        target.addAnimation(anim, key);
    };
    auto longOne = std::make_shared<RecordingDelegate>();
    auto shortOne = std::make_shared<RecordingDelegate>();
    auto replacement = std::make_shared<RecordingDelegate>();
    add(layer(), "long", 10, longOne);
    add(*other->layer(), "short", 1, shortOne);
    pump();
    // Just past the short animation's 1 s, while the long one has about 9 s left.
    advance(1.001);
    EXPECT_EQ(shortOne->events, (std::vector<std::string>{"start", "stop:finished"}));
    EXPECT_EQ(longOne->events, std::vector<std::string>{"start"});

    // Replaced under the same key by the next line before a turn has passed. It therefore reports
    // no second start, only the "stop:removed" expected below.
    add(*other->layer(), "short", 0.5, shortOne);
    add(*other->layer(), "short", 4, replacement);
    pump();
    // Goes beyond the 0.5 s of the animation that was replaced, whose end must not stop its
    // successor.
    advance(1);
    EXPECT_EQ(replacement->events, std::vector<std::string>{"start"});
    // Brings the replacement to 4.001 s, just over its 4 s.
    advance(3.001);
    EXPECT_EQ(replacement->events, (std::vector<std::string>{"start", "stop:finished"}));
    EXPECT_EQ(shortOne->events, (std::vector<std::string>{"start", "stop:finished", "stop:removed"}));
    EXPECT_EQ(longOne->events, std::vector<std::string>{"start"});
    // The steps add up to 1.001 + 1 + 3.001 + 5 = 10.002 s, just past the end of the long
    // animation.
    advance(5);
    EXPECT_EQ(longOne->events, (std::vector<std::string>{"start", "stop:finished"}));
}

TEST_F(Animations, RemovalStopsUnfinishedOnTheNextTurnOnlyOnce) {
    struct Case {
        const char* name;
        std::function<void(CALayer&)> remove;
    };
    const std::vector<Case> cases = {
        {"removeAnimationForKey", [](CALayer& l) { l.removeAnimationForKey("move"); }},
        {"removeAllAnimations", [](CALayer& l) { l.removeAllAnimations(); }},
        {"replaced under the same key",
         [](CALayer& l) {
             // Has no delegate, so everything recorded comes from the animation it displaces.
             auto other = CABasicAnimation::animationWithKeyPath("position.x");
             other->setToValue(0.0);
             l.addAnimation(other, "move");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto anim = CABasicAnimation::animationWithKeyPath("position.x");
        anim->setToValue(300.0);
        anim->setDuration(3);
        anim->setDelegate(delegate);
        layer().addAnimation(anim, "move");
        // One second into three, so the removal meets a running animation.
        advance(1);
        c.remove(layer());
        EXPECT_EQ(delegate->events, std::vector<std::string>{"start"});  // not from inside the call
        pump();
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "stop:removed"}));
        // Passes the removed animation's original 3 s end, which must not bring a second stop.
        advance(5);
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "stop:removed"}));
        // The replacement case can leave its own animation on the layer; it is cleared so that
        // each case starts from a layer without animations.
        layer().removeAllAnimations();
        pump();
    }
}

TEST_F(Animations, FillModeRepeatAndAutoreverse) {
    struct Case {
        const char* name;
        std::function<void(CABasicAnimation&)> configure;
        std::vector<std::pair<double, double>> samples;  // (time, opacity)
    };
    const std::vector<Case> cases = {
        {"kept forwards",
         [](CABasicAnimation& a) {
             // The forwards fill needs the animation to stay on the layer after its end. The next
             // case stays too but has no fill, and so shows the model's opacity of 1 at 2 s.
             a.setRemovedOnCompletion(false);
             a.setFillMode(kCAFillModeForwards);
         },
         {{0.5, 0.5}, {2.0, 0.0}, {10.0, 0.0}}},
        {"kept without fill shows the model", [](CABasicAnimation& a) { a.setRemovedOnCompletion(false); },
         {{0.5, 0.5}, {2.0, 1.0}}},
        {"repeated twice",
         [](CABasicAnimation& a) { a.setRepeatCount(2); },
         {{0.25, 0.75}, {1.25, 0.75}, {2.5, 1.0}}},
        {"autoreversing", [](CABasicAnimation& a) { a.setAutoreverses(true); }, {{0.5, 0.5}, {1.5, 0.5}, {1.75, 0.75}}},
        {"delayed begin with backwards fill",
         [](CABasicAnimation& a) {
             // The begin time is an absolute time on the layer's timeline, which here matches
             // media time. The run lasts from 1 s to 2 s after adding, so the sample at 1.5 s is
             // half way, at 0.5.
             a.setBeginTime(CACurrentMediaTime() + 1);
             a.setFillMode(kCAFillModeBackwards);
         },
         {{0.5, 1.0}, {1.5, 0.5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = CABasicAnimation::animationWithKeyPath("opacity");
        a->setFromValue(1.0);
        a->setToValue(0.0);
        a->setDuration(1);
        c.configure(*a);
        layer().addAnimation(a, "fade");
        double now = 0;
        // Times count from the moment the animation was added. For the repeated case 1.25 s is
        // 0.25 s into the second run, giving 0.75, and 2.5 s is past both runs, giving the model's
        // 1. For the autoreversing case 1.75 s is 0.75 s into the way back, giving 0.75.
        for (auto [t, expected] : c.samples) {
            advance(t - now);
            now = t;
            EXPECT_NEAR(std::get<double>(layer().presentationLayer()->valueForKeyPath("opacity")), expected, 1e-6)
                << "t=" << t;
        }
        // The cases share one layer, and those kept after completion would otherwise still affect
        // the next case.
        layer().removeAllAnimations();
        pump();
    }
}

TEST_F(Animations, LayerSpeedAndTimeOffsetPauseAndResume) {
    auto anim = CABasicAnimation::animationWithKeyPath("position.x");
    anim->setFromValue(0.0);
    anim->setToValue(100.0);
    anim->setDuration(10);
    auto delegate = std::make_shared<RecordingDelegate>();
    anim->setDelegate(delegate);
    layer().addAnimation(anim, "move");
    // Two of ten seconds over a distance of 100 put x at 20.
    advance(2);
    EXPECT_NEAR(presentedX(), 20, 1e-6);

    // Pause: freeze the layer's time where it is.
    const double paused = layer().convertTimeFromLayer(CACurrentMediaTime(), nullptr);
    layer().setSpeed(0);
    // At speed 0 the layer's time equals its offset whatever the clock says, so the offset must
    // hold the moment of the pause; with 0 the animation would jump.
    layer().setTimeOffset(paused);
    // Longer than the whole animation, so time leaking through the pause would move x or finish
    // it.
    advance(30);
    EXPECT_NEAR(presentedX(), 20, 1e-6);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"start"});

    // Resume from the same point.
    const double offset = layer().timeOffset();
    layer().setSpeed(1);
    layer().setTimeOffset(0);
    // Cleared first because the next line converts through the layer's current begin time, and an
    // earlier shift would be counted in the new one.
    layer().setBeginTime(0);
    // With speed 1 and no offset the conversion gives the current time, and subtracting the frozen
    // time leaves the length of the pause, 30 s. Beginning that much later makes the layer's time
    // continue from where it stopped.
    layer().setBeginTime(layer().convertTimeFromLayer(CACurrentMediaTime(), nullptr) - offset);
    EXPECT_NEAR(presentedX(), 20, 1e-6);
    advance(4);
    EXPECT_NEAR(presentedX(), 60, 1e-6);
    // Active time is now 2 + 4 + 4.01 = 10.01 s, the pause not counted, so the 10 s animation has
    // finished.
    advance(4.01);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "stop:finished"}));
}

TEST_F(Animations, PresentationLayerOnlyOnceDisplayed) {
    auto loose = CALayer::layer();
    EXPECT_EQ(loose->presentationLayer(), nullptr);
    auto child = CALayer::layer();
    layer().addSublayer(child);
    // Being a sublayer of a displayed layer is not enough before the commit.
    EXPECT_EQ(child->presentationLayer(), nullptr);
    pump();  // the implicit transaction commits on the next turn
    ASSERT_NE(child->presentationLayer(), nullptr);
    EXPECT_EQ(child->presentationLayer()->modelLayer(), child);
}

TEST_F(Animations, TransactionCompletionWaitsForItsAnimations) {
    int completions = 0;
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { completions++; });
    auto a = CABasicAnimation::animationWithKeyPath("opacity");
    a->setToValue(0.0);
    a->setDuration(1);
    layer().addAnimation(a, "a");
    auto b = CABasicAnimation::animationWithKeyPath("opacity");
    b->setToValue(0.5);
    b->setDuration(2);
    view_->layer()->addAnimation(b, "b");
    CATransaction::commit();
    // The 1 s animation is over but the 2 s one is not, so the block has to wait for the later of
    // the two.
    advance(1.5);
    EXPECT_EQ(completions, 0);
    advance(0.6);
    EXPECT_EQ(completions, 1);

    // Without animations the completion runs on the next turn.
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { completions++; });
    CATransaction::commit();
    // Still 1 right after commit(): the block is not called from inside it, even with nothing to
    // wait for.
    EXPECT_EQ(completions, 1);
    pump();
    EXPECT_EQ(completions, 2);
}

TEST_F(Animations, ViewAnimationsAnimateFromOldToNewValues) {
    bool finished = false;
    UIView::animate(
        2, 0, UIViewAnimationOptionCurveLinear, [&] { view_->setCenter(CGPointMake(250, 10)); },
        [&](bool f) { finished = f; });
    EXPECT_EQ(view_->center(), CGPointMake(250, 10));  // the model changes at once
    advance(1);
    // The view's center starts at x = 50, so half of the 2 s linear move to 250 shows 150.
    EXPECT_NEAR(presentedX(), 150, 1e-6);
    advance(1.01);
    EXPECT_TRUE(finished);
    EXPECT_NEAR(presentedX(), 250, 1e-9);
}

TEST_F(Animations, ANegativeDelayDatesTheAnimationBack) {
    bool finished = false;
    UIView::animate(
        2, -1, UIViewAnimationOptionCurveLinear, [&] { view_->setCenter(CGPointMake(250, 10)); },
        [&](bool f) { finished = f; });
    EXPECT_EQ(view_->center(), CGPointMake(250, 10));
    EXPECT_NEAR(presentedX(), 150, 1e-6);  // half way at once
    // Counting the second skipped by the delay, 1.5 of 2 s have passed: 50 + 200 * 0.75 = 200.
    advance(0.5);
    EXPECT_NEAR(presentedX(), 200, 1e-6);
    EXPECT_FALSE(finished);
    // Only 1.01 s of clock time in all, yet the end is reached, since the negative delay shortens
    // the wait as well as shifting the values.
    advance(0.51);
    EXPECT_TRUE(finished);
    EXPECT_NEAR(presentedX(), 250, 1e-9);
}

TEST_F(Animations, GradientAndReplicatorValues) {
    auto mask = CAGradientLayer::layer();
    mask->setColors({CGColor::clear(), CGColor::black(), CGColor::black(), CGColor::clear()});
    mask->setLocations({0, 0.1, 0.9, 1});
    EXPECT_EQ(mask->colorAt(0.5), CGColor::black());
    // Half way between the clear stop at 0 and the black stop at 0.1, so alpha is 0.5.
    EXPECT_NEAR(mask->colorAt(0.05).alpha, 0.5, 1e-9);
    // As the mask of a displayed layer the gradient gets a presentation layer of its own, which is
    // read below after the pump().
    layer().setMask(mask);
    auto fade = CAKeyframeAnimation::animationWithKeyPath("colors");
    fade->setValues({std::vector<CGColor>{CGColor::black(), CGColor::black()},
                     std::vector<CGColor>{CGColor::clear(), CGColor::black()}});
    fade->setDuration(2);
    mask->setColors({CGColor::black(), CGColor::black()});
    pump();
    mask->addAnimation(fade, "gradient");
    advance(1);
    auto colors = std::get<std::vector<CGColor>>(mask->presentationLayer()->valueForKeyPath("colors"));
    // Color lists blend entry by entry: the first goes from black to clear and is at alpha 0.5
    // after 1 of 2 s.
    EXPECT_NEAR(colors[0].alpha, 0.5, 1e-9);

    auto replicator = CAReplicatorLayer::layer();
    replicator->setInstanceCount(3);
    replicator->setInstanceTransform(CATransform3DMakeTranslation(-310, 0, 0));
    // Instances count from 0, so the last of three has the translation applied twice: 2 * -310 =
    // -620.
    EXPECT_EQ(replicator->transformOfInstance(2).m41, -620);
}

TEST_F(Animations, DisplayLinkTicksOnTheClockUntilInvalidated) {
    std::vector<double> stamps;
    auto link = CADisplayLink::displayLinkWithHandler([&](CADisplayLink& l) { stamps.push_back(l.timestamp()); });
    // Ten frames per second means a tick every 0.1 s, the first one a full interval after the link
    // is added. In 0.35 s that gives ticks at 0.1, 0.2 and 0.3.
    link->setPreferredFramesPerSecond(10);
    link->addToMainRunLoop();
    const double start = CACurrentMediaTime();
    advance(0.35);
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_NEAR(stamps[0] - start, 0.1, 1e-9);
    EXPECT_NEAR(stamps[2] - start, 0.3, 1e-9);
    link->setPaused(true);
    advance(1);
    EXPECT_EQ(stamps.size(), 3u);
    link->setPaused(false);
    // One interval after resuming brings one tick; those missed during the paused second are not
    // made up.
    advance(0.1);
    EXPECT_EQ(stamps.size(), 4u);
    link->invalidate();
    advance(1);
    EXPECT_EQ(stamps.size(), 4u);
}

}  // namespace
}  // namespace platform::testing

namespace platform::testing {
namespace {

TEST(LayerTime, ConvertsThroughNestedTimelines) {
    // A plain TEST has no fixture to set up the clock, so this one holds its own virtual clock for
    // its duration.
    VirtualClock::Scope clock;
    auto parent = CALayer::layer();
    auto child = CALayer::layer();
    parent->addSublayer(child);
    const double now = CACurrentMediaTime();
    struct Case {
        const char* name;
        double parentSpeed, parentOffset, parentBegin, childSpeed, childOffset, childBegin;
        double expectedChildNow;
    };
    const std::vector<Case> cases = {
        {"identity", 1, 0, 0, 1, 0, 0, now},
        {"fast parent", 2, 0, 0, 1, 0, 0, 2 * now},
        {"paused child", 1, 0, 0, 0, 7, 0, 7},
        {"shifted begin", 1, 0, 10, 1, 0, 0, now - 10},
        {"offset and speed", 0.5, 3, 0, 2, 1, 4, ((now * 0.5 + 3) - 4) * 2 + 1},
    };
    // Each layer maps its parent's time t to (t - begin) * speed + offset. In the last case the
    // parent turns now into now * 0.5 + 3, and the child then subtracts 4, doubles the result and
    // adds 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parent->setSpeed(c.parentSpeed);
        parent->setTimeOffset(c.parentOffset);
        parent->setBeginTime(c.parentBegin);
        child->setSpeed(c.childSpeed);
        child->setTimeOffset(c.childOffset);
        child->setBeginTime(c.childBegin);
        EXPECT_NEAR(child->convertTimeFromLayer(now, nullptr), c.expectedChildNow, 1e-9);
        // At speed 0 every moment maps to the same offset, so there is no way back to a single
        // media time.
        if (c.childSpeed != 0) {
            // And back to media time.
            EXPECT_NEAR(child->convertTimeToLayer(c.expectedChildNow, nullptr), now, 1e-9);
            // Going up from the child must agree with coming down from media time, which a null
            // layer stands for.
            EXPECT_NEAR(parent->convertTimeFromLayer(c.expectedChildNow, child.get()),
                        parent->convertTimeFromLayer(now, nullptr), 1e-9);
        }
    }
}

TEST_F(Animations, PresentationGeometryConvertsPointsIntoMovingText) {
    auto text = CALayer::layer();
    text->setFrame(CGRectMake(0, 0, 300, 20));  // position (150, 10)
    layer().addSublayer(text);
    pump();
    auto move = CABasicAnimation::animationWithKeyPath("position");
    // The start equals the model position, so at first the displayed text and the model coincide;
    // by 5 s they are 155 apart.
    move->setFromValue(CGPoint{150, 10});
    move->setToValue(CGPoint{-160, 10});
    move->setDuration(10);
    text->addAnimation(move, "position");
    advance(5);  // position.x = 150 - 155 = -5: the text's origin is at x = -155
    auto presented = text->presentationLayer();
    ASSERT_NE(presented, nullptr);
    EXPECT_EQ(presented->modelLayer(), text);
    // Converts through the displayed position: 20 - (-155) = 175. The vertical position stays at
    // 10 for a height of 20, so y remains 5.
    const CGPoint p = presented->convertPointFromLayer(CGPointMake(20, 5), &layer());
    EXPECT_NEAR(p.x, 175, 1e-9);
    EXPECT_NEAR(p.y, 5, 1e-9);
    // The model layer has not moved.
    EXPECT_NEAR(text->convertPointFromLayer(CGPointMake(20, 5), &layer()).x, 20, 1e-9);
}

}  // namespace
}  // namespace platform::testing
