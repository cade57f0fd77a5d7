/*
 * Drives gesture recognizers and controls with synthetic touches and checks which callbacks fire
 * and what the views underneath see. A fixture hangs a logging leaf view in a container in a
 * window. Tests attach recognizers to these views, send touches through the window and move time
 * with advance(), so timing results depend on the test clock and not on real waiting. Recognizer
 * state lives for a whole touch sequence and returns to Possible when the last touch ends, which
 * is why several checks sit between two touch calls.
 */
#include <memory>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIGestureRecognizer.h"

namespace platform::testing {
namespace {

// Leaf view that logs how its touches ended, which shows whether a recognizer took them away.
// Moves are not logged, so a sequence with a move still reads as began and ended.
struct TouchLog : UIView {
    using UIView::UIView;
    void touchesBegan(const UITouchSet&, const UIEvent&) override { events.push_back("began"); }
    void touchesEnded(const UITouchSet&, const UIEvent&) override { events.push_back("ended"); }
    void touchesCancelled(const UITouchSet&, const UIEvent&) override { events.push_back("cancelled"); }
    std::vector<std::string> events;
};

struct Refuse : UIGestureRecognizerDelegate {
    // The defaults let a lone recognizer work normally and refuse sharing. Tests flip one flag at
    // a time to isolate its effect.
    bool begin = true, receive = true, simultaneous = false;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return begin; }
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, const UITouch&) override { return receive; }
    bool gestureRecognizerShouldRecognizeSimultaneously(UIGestureRecognizer&, UIGestureRecognizer&) override {
        return simultaneous;
    }
};

class Gestures : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window_ = makeWindow();
        // The container starts at y 100 in the window and the leaf at (20, 20) inside it, so the
        // leaf covers x 20 to 120 and y 120 to 170 in window coordinates. The tests' usual point
        // (50, 130) therefore hits the leaf and is (50, 30) in the container.
        container_ = UIView::make(CGRectMake(0, 100, 390, 300));
        leaf_ = std::make_shared<TouchLog>(CGRectMake(20, 20, 100, 50));
        window_->addSubview(container_);
        container_->addSubview(leaf_);
    }
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> container_;
    std::shared_ptr<TouchLog> leaf_;
};

TEST_F(Gestures, SyntheticTapReachesARecognizerOnAnAncestor) {
    std::vector<CGPoint> taps;
    auto tap = std::make_shared<UITapGestureRecognizer>(
        [&](UIGestureRecognizer& r) { taps.push_back(r.locationInView(r.view().get())); });
    container_->addGestureRecognizer(tap);
    // The tap returns the view that was hit, which is the leaf even though the recognizer sits on
    // its parent.
    EXPECT_EQ(window_->tap(CGPointMake(50, 130)), leaf_);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], CGPointMake(50, 30));
    EXPECT_EQ(tap->state(), UIGestureRecognizerState::Possible);  // reset after the sequence
    // The recognizer won, so the leaf saw its touch cancelled.
    EXPECT_EQ(leaf_->events, (std::vector<std::string>{"began", "cancelled"}));

    // Without cancelling, the view gets the whole sequence.
    leaf_->events.clear();
    tap->setCancelsTouchesInView(false);
    // A pause longer than the gap allowed within a tap series makes the next tap count as a fresh
    // single tap.
    advance(1);
    window_->tap(CGPointMake(50, 130));
    EXPECT_EQ(taps.size(), 2u);
    EXPECT_EQ(leaf_->events, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(Gestures, TapFailsWhenMovedOrRefused) {
    int recognized = 0;
    auto tap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { recognized++; });
    auto delegate = std::make_shared<Refuse>();
    tap->setDelegate(delegate);
    leaf_->addGestureRecognizer(tap);

    struct Case {
        const char* name;
        // Runs after the shared delegate and recognizer are reset, so a case states just its
        // difference from the plain tap.
        std::function<void()> setup;
        double moveBy;
        int expected;
    };
    const std::vector<Case> cases = {
        {"plain", [] {}, 0, 1},
        {"moved past the slop", [] {}, 15, 0},
        {"moved within the slop", [] {}, 5, 1},
        {"delegate refuses to begin", [&] { delegate->begin = false; }, 0, 0},
        {"delegate refuses the touch", [&] { delegate->receive = false; }, 0, 0},
        {"disabled", [&] { tap->setEnabled(false); }, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recognized = 0;
        // The cases share one delegate and one recognizer. Without this reset, a refusal set by
        // one case would carry over, and later cases expecting 0 would pass for the wrong reason.
        delegate->begin = delegate->receive = true;
        tap->setEnabled(true);
        c.setup();
        advance(1);
        auto t = window_->beginTouch(CGPointMake(50, 130));
        // The move is sent even when moveBy is 0, so the plain case also proves that a move
        // without distance does not fail the tap.
        window_->moveTouch(t, CGPointMake(50 + c.moveBy, 130));
        window_->endTouch(t);
        EXPECT_EQ(recognized, c.expected);
    }
}

TEST_F(Gestures, DoubleTapCountsTapsOfASeries) {
    int doubles = 0;
    auto tap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { doubles++; });
    tap->setNumberOfTapsRequired(2);
    leaf_->addGestureRecognizer(tap);
    window_->tap(CGPointMake(50, 130));
    // A gap of 0.2 seconds and a shift of (2, 1) points still make one series, so the callback
    // runs once for the pair.
    advance(0.2);
    window_->tap(CGPointMake(52, 131));
    EXPECT_EQ(doubles, 1);
    // Separates the next taps from the finished pair; otherwise the first of them might continue
    // the old series.
    advance(1);
    window_->tap(CGPointMake(50, 130));
    advance(0.5);  // too slow for a series
    window_->tap(CGPointMake(50, 130));
    EXPECT_EQ(doubles, 1);
}

TEST_F(Gestures, LongPressBeginsOnTheClock) {
    std::vector<UIGestureRecognizerState> states;
    auto press = std::make_shared<UILongPressGestureRecognizer>([&](UIGestureRecognizer& r) { states.push_back(r.state()); });
    leaf_->addGestureRecognizer(press);
    auto t = window_->beginTouch(CGPointMake(50, 130));
    advance(0.4);
    EXPECT_TRUE(states.empty());
    // The total reaches 0.5 seconds, the default minimum duration. No touch event arrives here, so
    // Began must come from the clock alone.
    advance(0.1);
    EXPECT_EQ(states, std::vector<UIGestureRecognizerState>{UIGestureRecognizerState::Began});
    // Moving 20 points after the press has begun reports Changed. The same distance would not be
    // tolerated by a tap, which already fails at 15.
    window_->moveTouch(t, CGPointMake(70, 130));
    window_->endTouch(t);
    EXPECT_EQ(states, (std::vector<UIGestureRecognizerState>{UIGestureRecognizerState::Began,
                                                               UIGestureRecognizerState::Changed,
                                                               UIGestureRecognizerState::Ended}));
    // A short press does nothing.
    states.clear();
    auto t2 = window_->beginTouch(CGPointMake(50, 130));
    advance(0.2);
    window_->endTouch(t2);
    advance(1);
    EXPECT_TRUE(states.empty());
}

TEST_F(Gestures, PanTracksTranslationAndSwipeNeedsSpeed) {
    CGPoint translation{};
    auto pan = std::make_shared<UIPanGestureRecognizer>([&](UIGestureRecognizer& r) {
        translation = static_cast<UIPanGestureRecognizer&>(r).translationInView(nullptr);
    });
    container_->addGestureRecognizer(pan);
    auto t = window_->beginTouch(CGPointMake(200, 200));
    window_->moveTouch(t, CGPointMake(205, 200));
    // Five points are too few to start a pan, so it stays Possible and the callback has not run.
    EXPECT_EQ(pan->state(), UIGestureRecognizerState::Possible);
    advance(0.1);
    window_->moveTouch(t, CGPointMake(230, 210));
    EXPECT_EQ(pan->state(), UIGestureRecognizerState::Began);
    // Translation counts from where the touch began, (200, 200), and not from the point where the
    // pan was recognized. The five points moved earlier are included.
    EXPECT_EQ(translation, CGPointMake(30, 10));
    // Velocity comes from the last step: 25 points, from x 205 to 230, in 0.1 seconds gives 250
    // points per second.
    EXPECT_NEAR(pan->velocityInView(nullptr).x, 250, 1e-6);
    window_->endTouch(t);
    // The pan would compete with the swipe for the same drags on this container, so it has to go
    // first.
    container_->removeGestureRecognizer(pan);

    int swipes = 0;
    auto swipe = std::make_shared<UISwipeGestureRecognizer>([&](UIGestureRecognizer&) { swipes++; });
    swipe->setDirection(UISwipeGestureRecognizerDirectionLeft);
    container_->addGestureRecognizer(swipe);
    struct Case {
        const char* name;
        CGPoint to;
        double duration;
        int expected;
    };
    // Each drag starts at (200, 200). The good one goes 70 points left in 0.2 seconds; the others
    // change one thing: the direction, the time, or 50 points of vertical drift.
    const std::vector<Case> cases = {
        {"fast left", {130, 200}, 0.2, 1},
        {"wrong direction", {270, 200}, 0.2, 0},
        {"too slow", {130, 200}, 0.8, 0},
        {"too diagonal", {130, 150}, 0.2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        swipes = 0;
        advance(1);
        auto s = window_->beginTouch(CGPointMake(200, 200));
        // The whole duration passes before the single move, so the swipe is judged by the time
        // since the touch began.
        advance(c.duration);
        window_->moveTouch(s, c.to);
        window_->endTouch(s);
        EXPECT_EQ(swipes, c.expected);
    }
}

TEST_F(Gestures, InnerRecognizerWinsUnlessSimultaneous) {
    int inner = 0, outer = 0;
    auto innerTap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { inner++; });
    auto outerTap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { outer++; });
    leaf_->addGestureRecognizer(innerTap);
    container_->addGestureRecognizer(outerTap);
    window_->tap(CGPointMake(50, 130));
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 0);
    auto both = std::make_shared<Refuse>();
    both->simultaneous = true;
    // Just the inner recognizer gets the delegate. One side agreeing is enough for both taps to
    // fire, so outer goes from 0 to 1.
    innerTap->setDelegate(both);
    advance(1);
    window_->tap(CGPointMake(50, 130));
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(outer, 1);
}

TEST_F(Gestures, ButtonsFireTouchUpInsideOnly) {
    auto button = std::make_shared<UIButton>(UIButtonType::System, CGRectMake(200, 300, 100, 44));
    button->setTitle("Play", UIControlStateNormal);
    // The button's frame lies over the container's lower right part. Being added later, it is in
    // front and receives the touch at (250, 320).
    window_->addSubview(button);
    int ups = 0, outs = 0;
    button->addAction(UIControlEventTouchUpInside, [&](UIControl&) { ups++; });
    button->addAction(UIControlEventTouchUpOutside, [&](UIControl&) { outs++; });
    window_->tap(CGPointMake(250, 320));
    EXPECT_EQ(ups, 1);
    auto t = window_->beginTouch(CGPointMake(250, 320));
    EXPECT_TRUE(button->isHighlighted());
    // Dragging far outside removes the highlight while the touch is still down, and lifting there
    // fires the outside event in place of the inside one.
    window_->moveTouch(t, CGPointMake(10, 10));
    EXPECT_FALSE(button->isHighlighted());
    window_->endTouch(t);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(outs, 1);
    button->setEnabled(false);
    advance(1);
    window_->tap(CGPointMake(250, 320));
    EXPECT_EQ(ups, 1);
    // The width is rounded up before 16 is added: 15 * 1.945 is 29.175, which becomes 30 and then
    // 46. The height is 30.
    EXPECT_EQ(button->intrinsicContentSize(), CGSizeMake(std::ceil(15 * (0.667 + 0.222 + 0.556 + 0.5)) + 16, 18 + 12));
}

// A long press that also notes how many touches each event listed when a touch began.
struct CountingPress : UILongPressGestureRecognizer {
    using UILongPressGestureRecognizer::UILongPressGestureRecognizer;
    // Records the count first, then passes the touch on. Without the base call the press would
    // never start tracking it.
    void touchesBegan(const UITouchSet& t, const UIEvent& e) override {
        eventTouchCounts.push_back(e.allTouches().size());
        UILongPressGestureRecognizer::touchesBegan(t, e);
    }
    std::vector<size_t> eventTouchCounts;
};

TEST_F(Gestures, TwoFingerHoldReachesTheRecognizerWithBothTouches) {
    struct Seen {
        UIGestureRecognizerState state;
        size_t touches;
        CGPoint first, second, centroid;
    };
    std::vector<Seen> seen;
    auto press = std::make_shared<CountingPress>([&](UIGestureRecognizer& r) {
        const UIView* v = r.view().get();
        seen.push_back({r.state(), r.numberOfTouches(), r.locationOfTouch(0, v), r.locationOfTouch(1, v),
                        r.locationInView(v)});
    });
    press->setMinimumPressDuration(2);
    container_->addGestureRecognizer(press);

    auto first = window_->beginTouch(CGPointMake(50, 130));   // on the leaf
    // The leaf ends at x 120, so this touch lands on the container itself. The press on the
    // container still follows both touches, since the leaf is its descendant.
    auto second = window_->beginTouch(CGPointMake(200, 200));  // on the container
    EXPECT_EQ(second->view(), container_);
    EXPECT_EQ(press->eventTouchCounts, (std::vector<size_t>{1, 2}));
    advance(1.9);
    EXPECT_TRUE(seen.empty());
    advance(0.1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].state, UIGestureRecognizerState::Began);
    EXPECT_EQ(seen[0].touches, 2u);
    EXPECT_EQ(seen[0].first, CGPointMake(50, 30));
    EXPECT_EQ(seen[0].second, CGPointMake(200, 100));
    // The mean of the two touches in container coordinates: (50 + 200) / 2 is 125 and (30 + 100) /
    // 2 is 65.
    EXPECT_EQ(seen[0].centroid, CGPointMake(125, 65));
    // The recognizer took the sequence from the leaf.
    EXPECT_EQ(leaf_->events, (std::vector<std::string>{"began", "cancelled"}));

    // Lifting one finger ends the press; the sequence lasts until the last finger lifts.
    window_->endTouch(first);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].state, UIGestureRecognizerState::Ended);
    EXPECT_EQ(press->state(), UIGestureRecognizerState::Ended);
    window_->endTouch(second);
    EXPECT_EQ(press->state(), UIGestureRecognizerState::Possible);
    EXPECT_EQ(press->numberOfTouches(), 0u);
}

TEST_F(Gestures, ALaterTouchAddsTheRecognizersOfItsOwnView) {
    std::vector<std::string> fired;
    auto onLeaf = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { fired.push_back("leaf"); });
    auto onRoot = std::make_shared<CountingPress>([&](UIGestureRecognizer& r) {
        // The press also calls back when it ends. Logging Began alone keeps that from adding a
        // second entry.
        if (r.state() == UIGestureRecognizerState::Began) fired.push_back("root " + std::to_string(r.numberOfTouches()));
    });
    leaf_->addGestureRecognizer(onLeaf);
    auto root = window_->rootViewController()->view();
    root->addGestureRecognizer(onRoot);
    onRoot->setMinimumPressDuration(1);

    auto first = window_->beginTouch(CGPointMake(50, 130));  // the leaf, outside the root view's tree
    EXPECT_TRUE(onRoot->eventTouchCounts.empty());
    // The container ends at y 400, so this point falls through to the root view.
    auto second = window_->beginTouch(CGPointMake(300, 600));
    EXPECT_EQ(second->view(), root);
    // The root's press joins with the second touch; the event lists both, the press follows
    // only the touch on its own view.
    EXPECT_EQ(onRoot->eventTouchCounts, (std::vector<size_t>{2}));
    advance(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"root 1"}));
    // The press won the sequence, so the leaf's tap failed and stays failed until it ends.
    window_->endTouch(first);
    EXPECT_EQ(onLeaf->state(), UIGestureRecognizerState::Failed);
    window_->endTouch(second);
    EXPECT_EQ(onLeaf->state(), UIGestureRecognizerState::Possible);
    EXPECT_EQ(fired, (std::vector<std::string>{"root 1"}));
}

TEST_F(Gestures, CancellingOneTouchFailsTheTapForTheWholeSequence) {
    int taps = 0;
    auto tap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++taps; });
    container_->addGestureRecognizer(tap);
    auto first = window_->beginTouch(CGPointMake(50, 130));
    auto second = window_->beginTouch(CGPointMake(200, 200));
    window_->cancelTouch(first);
    // The tap fails at once, while the second finger is still down, and lifting that finger cannot
    // revive it.
    EXPECT_EQ(tap->state(), UIGestureRecognizerState::Failed);
    window_->endTouch(second);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(tap->state(), UIGestureRecognizerState::Possible);  // ready for the next sequence
    EXPECT_EQ(window_->tap(CGPointMake(200, 200)), container_);
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace platform::testing
