/*
 * Checks the calls and events that stop, freeze or restart a scrolling label, and how a touched
 * point is mapped to the text. The tests move a simulated clock with advance and read where the
 * text is presented. Unless a test changes it, a pass rests at home for 1 s and then moves for 7
 * s; with 300 wide text the centre starts at 150 and travels 300 points plus the fade length.
 * passStarts records each new pass, which separates a resumed pass from a new one.
 */
#include <cmath>

#include "MarqueeTestSupport.h"
#include "platform/foundation/NotificationCenter.h"

namespace marquee_testing {
namespace {

using Control = MarqueeTest;

TEST_F(Control, PauseFreezesThePresentedTextAndUnpauseResumesFromThere) {
    struct Case {
        const char* name;
        double pauseAt;    // seconds into the first pass
        double expectedX;  // where the text stands while paused
    };
    // At 4.5 s the text has moved for 3.5 of its 7 seconds, half of 310 points, so it stands at
    // 150 - 155 = -5. At 0.5 s it is still in the opening rest.
    const std::vector<Case> cases = {
        {"moving", 4.5, -5},
        {"resting at home between movements", 0.5, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = showLabel(300, [](MarqueeLabel& l) { l.setFadeLength(10); });
        const double start = now();
        advance(c.pauseAt);
        label->pauseLabel();
        EXPECT_TRUE(label->isPaused());
        EXPECT_EQ(mask(*label)->speed(), 0) << "the mask freezes with the text";
        const double frozen = presentedX(*label);
        EXPECT_NEAR(frozen, c.expectedX, 1e-6);
        // Thirty seconds would hold more than three passes, so a clock that still ran would show
        // up here.
        advance(30);
        EXPECT_NEAR(presentedX(*label), frozen, 1e-9);
        EXPECT_TRUE(label->passStarts.size() >= 1);

        // Counted just before resuming, so that a new pass caused by unpausing would be noticed.
        const size_t passes = label->passStarts.size();
        label->unpauseLabel();
        EXPECT_FALSE(label->isPaused());
        EXPECT_NEAR(presentedX(*label), frozen, 1e-6) << "resumes where it stopped, not from the start";
        // One more second of the same pass: the text is where it would have been.
        advance(1);
        // Position in the pass, leaving out the paused time. For the first case t is 5.5, and 150
        // - 310 * 4.5 / 7 is about -49.3; for the second t is 1.5, which gives about 127.9.
        const double t = c.pauseAt + 1;
        const double expected = t <= 1 ? 150 : 150 - 310 * (t - 1) / 7;
        EXPECT_NEAR(presentedX(*label), expected, 1e-6);
        EXPECT_EQ(label->passStarts.size(), passes);
        // The rest of the pass keeps its timing: the next pass begins 8 s after the first.
        advance(8 - t + 0.01);
        // The label has now run for 8.01 s without the pause, just past the end of the first pass,
        // so exactly one more pass must have begun.
        EXPECT_EQ(label->passStarts.size(), passes + 1);
        (void)start;
        label->removeFromSuperview();
    }
}

// Pausing needs a running scroll. It is refused for a label that was never displayed and for text
// 150 wide, which fits and so does not scroll. Unpausing a label that is not paused must not
// disturb it either.
TEST_F(Control, PauseAndUnpauseAreIdempotentAndNeedAScroll) {
    auto hidden = makeLabel(300);
    hidden->pauseLabel();
    EXPECT_FALSE(hidden->isPaused()) << "never displayed, nothing to freeze";

    auto still = showLabel(150, [](MarqueeLabel&) {});
    still->pauseLabel();
    EXPECT_FALSE(still->isPaused()) << "no scroll animation";

    auto label = showLabel(300, [](MarqueeLabel&) {});
    label->unpauseLabel();
    EXPECT_FALSE(label->isPaused());
    advance(2);
    label->pauseLabel();
    // A paused layer has speed 0 and shows the moment held in its timeOffset. If the second pause
    // took a new reading of the clock, the text would jump by the 3 s that passed in between.
    const double offset = label->sublabel()->layer()->timeOffset();
    advance(3);
    label->pauseLabel();
    EXPECT_EQ(label->sublabel()->layer()->timeOffset(), offset) << "a second pause changes nothing";
    label->unpauseLabel();
    // No time passes between unpausing and this check, so the label is still 2 s into its pass:
    // the rest is over and 1 s of movement done. No fade length is set, so the distance is 300,
    // not 310.
    EXPECT_NEAR(presentedX(*label), 150 - 300.0 / 7, 1e-6) << "one second into a movement over -300";
}

// Changing the type builds a new pass. It must take over the paused state, otherwise the label
// would start moving while isPaused still says true.
TEST_F(Control, RelayoutWhilePausedStaysFrozenUntilUnpaused) {
    auto label = showLabel(300, [](MarqueeLabel&) {});
    advance(4.5);
    label->pauseLabel();
    label->setType(MarqueeType::leftRight);
    EXPECT_TRUE(label->isPaused());
    advance(5);
    EXPECT_NEAR(presentedX(*label), 150, 1e-6) << "new pass at home, frozen";
    label->setFadeLength(10);  // a mask made while paused must not be pushed into the future
    label->unpauseLabel();
    // The new pass starts counting at the unpause: 1 s of rest and 0.5 s of movement. A leftRight
    // label travels 100 points, not the text's whole width, so x is about 142.9.
    advance(1.5);
    EXPECT_NEAR(presentedX(*label), 150 - 100 * 0.5 / 7, 1e-6);
    auto m = mask(*label);
    ASSERT_TRUE(m);
    // While moving between the two ends both edges are faded. Reading the presentation layer shows
    // that the mask's animation is running now, in step with the text.
    EXPECT_EQ(std::get<std::vector<CGColor>>(m->presentationLayer()->valueForKeyPath("colors")),
              (std::vector<CGColor>{CGColor::clear(), CGColor::black(), CGColor::black(), CGColor::clear()}));
}

// Going to the background must remove the animations and put the text back home, not just pause
// it. pump lets the scene's change reach the label before it is checked.
TEST_F(Control, BackgroundShutsDownAndBecomingActiveRestarts) {
    auto label = showLabel(300, [](MarqueeLabel& l) { l.setFadeLength(10); });
    advance(4.5);
    scene_->setActivationState(UISceneActivationState::Background);
    pump();
    EXPECT_FALSE(scrolling(*label));
    EXPECT_NEAR(presentedX(*label), 150, 1e-6);
    ASSERT_TRUE(mask(*label));
    EXPECT_TRUE(mask(*label)->animationKeys().empty());
    // The mask stays, with the fixed colours for home: the text runs on past the right edge, so
    // that edge alone is faded.
    EXPECT_EQ(mask(*label)->colors(),
              (std::vector<CGColor>{CGColor::black(), CGColor::black(), CGColor::black(), CGColor::clear()}));
    advance(30);
    EXPECT_FALSE(scrolling(*label)) << "stays home in the background";

    // Emptied so that the count below covers only passes started by the return to the foreground,
    // and a double restart would be seen as 2.
    label->passStarts.clear();
    scene_->setActivationState(UISceneActivationState::ForegroundActive);
    pump();
    ASSERT_TRUE(scrolling(*label));
    EXPECT_EQ(label->passStarts.size(), 1u);
    // The same 4.5 s as before the shutdown leads to the same -5, which shows that the pass began
    // again and was not continued.
    advance(4.5);
    EXPECT_NEAR(presentedX(*label), -5, 1e-6) << "a new pass from home";
}

// A restart lays the label out again but must respect the hold. The mask still needs its home
// colours, with the right edge faded, though nothing is animated.
TEST_F(Control, HeldLabelStaysHomeThroughShutdownAndRestart) {
    auto label = showLabel(300, [](MarqueeLabel& l) {
        l.setHoldScrolling(true);
        l.setFadeLength(10);
    });
    label->shutdownLabel();
    label->restartLabel();
    EXPECT_FALSE(scrolling(*label));
    EXPECT_NEAR(presentedX(*label), 150, 1e-6);
    EXPECT_EQ(mask(*label)->colors(),
              (std::vector<CGColor>{CGColor::black(), CGColor::black(), CGColor::black(), CGColor::clear()}));
}

// Runs each of the three notifications through four posts: the right controller, another one, no
// user info, and a value that is not a controller. Only the first may have an effect. The
// notification centre is shared, so a label has to filter what it receives by its own controller.
TEST_F(Control, ControllerNotificationsActOnlyForTheLabelsController) {
    auto other = UIViewController::make();
    enum class Expect { acts, ignores };
    struct Case {
        const char* name;
        std::function<void()> post;
        Expect expect;
    };
    // Posts a name with any user info, which the label's typed helpers do not allow; this is how
    // the malformed cases are made.
    auto postRaw = [](const char* name, Value::Dictionary info) {
        NotificationCenter::defaultCenter()->post(name, nullptr, std::move(info));
    };
    for (const char* kind : {"restart", "labelize", "animate"}) {
        SCOPED_TRACE(kind);
        const std::string k = kind;
        auto postFor = [k](const std::shared_ptr<UIViewController>& c) {
            if (k == "restart") MarqueeLabel::postRestartForController(c);
            if (k == "labelize") MarqueeLabel::postLabelizeForController(c);
            if (k == "animate") MarqueeLabel::postAnimateForController(c);
        };
        const char* name = k == "restart"    ? kMarqueeRestartNotification
                           : k == "labelize" ? kMarqueeLabelizeNotification
                                             : kMarqueeAnimateNotification;
        const std::vector<Case> cases = {
            {"its controller", [&] { postFor(controller_); }, Expect::acts},
            {"another controller", [&] { postFor(other); }, Expect::ignores},
            {"no user info", [&] { postRaw(name, {}); }, Expect::ignores},
            {"a value of another kind", [&] { postRaw(name, {{kMarqueeControllerKey, Value("controller")}}); },
             Expect::ignores},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The label starts in the state opposite to the one the notification brings about, so
            // that a change can be seen: labelize is already on for "animate" and off for the
            // other two.
            auto label = showLabel(300, [&](MarqueeLabel& l) { l.setLabelize(k == "animate"); });
            // Shut down first, because a label that is already scrolling would pass the restart
            // check without having been restarted.
            label->shutdownLabel();
            ASSERT_FALSE(scrolling(*label));
            c.post();
            // What counts as having acted depends on the kind: scrolling for restart, labelize
            // turned on, or labelize turned off.
            const bool acted = k == "restart"    ? scrolling(*label)
                               : k == "labelize" ? label->labelize()
                                                 : !label->labelize();
            EXPECT_EQ(acted, c.expect == Expect::acts);
            label->removeFromSuperview();
        }
    }
    // What other code observes: each notification by its name, with no sender and the controller
    // under "controller".
    const std::pair<const char*, void (*)(const std::shared_ptr<UIViewController>&)> posts[] = {
        {"MLViewControllerRestart", &MarqueeLabel::postRestartForController},
        {"MLShouldLabelize", &MarqueeLabel::postLabelizeForController},
        {"MLShouldAnimate", &MarqueeLabel::postAnimateForController},
    };
    // The names are spelled out instead of taken from the constants, so changing a constant's text
    // fails here. Observers elsewhere that use these strings would otherwise stop hearing the
    // label silently.
    for (const auto& [literal, post] : posts) {
        SCOPED_TRACE(literal);
        std::vector<Notification> seen;
        auto token = NotificationCenter::defaultCenter()->addObserver(
            literal, nullptr, nullptr, [&](const Notification& n) { seen.push_back(n); });
        post(controller_);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].object, nullptr);
        EXPECT_EQ(seen[0].userInfo.size(), 1u);
        EXPECT_TRUE(seen[0].userInfo.count("controller"));
    }
    // A label outside any controller's view has no controller to match.
    auto loose = makeLabel(300);
    // The loose label was never put into a view, so even a post for the fixture's controller must
    // leave it alone.
    MarqueeLabel::postLabelizeForController(controller_);
    EXPECT_FALSE(loose->labelize());
}

// The notification and both view controller hooks must lead to the same result. Each one gets a
// new label that was shut down first, so the scrolling must come from the call under test.
TEST_F(Control, RestartEntryPointsAllRestart) {
    using Post = void (*)(const std::shared_ptr<UIViewController>&);
    for (Post post : {Post(&MarqueeLabel::postRestartForController), Post(&MarqueeLabel::controllerViewWillAppear),
                      Post(&MarqueeLabel::controllerViewDidAppear)}) {
        auto label = showLabel(300, [](MarqueeLabel&) {});
        label->shutdownLabel();
        post(controller_);
        EXPECT_TRUE(scrolling(*label));
        label->removeFromSuperview();
    }
}

// Removal drops the scroll animation, and displaying the same label again must lay it out and
// start it without any property being set.
TEST_F(Control, LeavingTheWindowShutsDownAndReturningRelayouts) {
    auto label = showLabel(300, [](MarqueeLabel&) {});
    advance(3);
    label->removeFromSuperview();
    EXPECT_FALSE(scrolling(*label));
    display(label);
    EXPECT_TRUE(scrolling(*label));
}

// After clearing, the home frame is the null rectangle, which differs from an empty one and means
// that no layout exists. The away offset must go back to 0 with it. A restart works both out again
// from the unchanged text.
TEST_F(Control, ClearLayoutForgetsHomeUntilTheNextRelayout) {
    auto label = showLabel(300, [](MarqueeLabel&) {});
    label->clearLayout();
    EXPECT_TRUE(CGRectIsNull(label->homeLabelFrame()));
    EXPECT_EQ(label->awayOffset(), 0);
    EXPECT_FALSE(scrolling(*label));
    label->restartLabel();
    EXPECT_EQ(label->homeLabelFrame(), CGRectMake(0, 0, 300, 20));
}

// Copies of the text start every 96 + 20 = 116 points. For continuous, 126 - 116 = 10 lies in the
// second copy, 106 falls in the gap from 96 to 116, and 212 is the second copy's excluded end. The
// reverse type has its other copy on the left: -66 + 16 = -50, and -50 + 116 = 66, while -26 + 16
// = -10 lies in the gap. leftRight has a single copy, so 126 is outside it.
TEST_F(Control, TextPointMapsIntoTheCopyUnderThePoint) {
    struct Case {
        const char* name;
        MarqueeType type;
        double labelX;
        std::optional<double> textX;
    };
    // Text 96 wide with gap 20 in a label 80 wide. continuous: home x 0, so label and text
    // coordinates agree; continuousReverse: home x -16, so text x = label x + 16.
    const std::vector<Case> cases = {
        {"continuous, first copy", MarqueeType::continuous, 10, 10},
        {"continuous, second copy", MarqueeType::continuous, 126, 10},
        {"continuous, in the gap", MarqueeType::continuous, 106, std::nullopt},
        {"continuous, lower end included", MarqueeType::continuous, 116, 0},
        {"continuous, upper end excluded", MarqueeType::continuous, 212, std::nullopt},
        {"continuous, before the text", MarqueeType::continuous, -1, std::nullopt},
        {"continuousReverse, copy on the left", MarqueeType::continuousReverse, -66, 66},
        {"continuousReverse, in the gap", MarqueeType::continuousReverse, -26, std::nullopt},
        {"leftRight, one span only", MarqueeType::leftRight, 126, std::nullopt},
        {"leftRight, inside", MarqueeType::leftRight, 50, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = showLabel(96, [&](MarqueeLabel& l) {
            l.setType(c.type);
            l.setFadeLength(20);
        }, CGRectMake(0, 0, 80, 20));
        // The expected points depend on this width, so a font change stops the test here instead
        // of giving confusing offsets below.
        ASSERT_EQ(label->sublabel()->frame().size.width, 96);
        const auto point = label->textPoint({c.labelX, 5});
        ASSERT_EQ(point.has_value(), c.textX.has_value());
        if (point) {
            EXPECT_NEAR(point->x, *c.textX, 1e-9);
            EXPECT_NEAR(point->y, 5, 1e-9);
        }
        label->removeFromSuperview();
    }
    // Without a layout there are no spans to test against, so even x = 500, far beyond the text,
    // comes back as given instead of as nullopt.
    auto hidden = makeLabel(96);
    EXPECT_EQ(hidden->textPoint({500, 3}), (CGPoint{500, 3})) << "never displayed: unchanged";
}

// The same mapping with a copy every 100 + 20 = 120 points. For the reverse type, -70 + 20 = -50
// and -50 + 120 = 70. -140 becomes -120, the included lower end, and maps to 0, while -40 becomes
// -20, the excluded upper end, and has no text point.
TEST_F(Control, TextPointSpansOfAHundredPointText) {
    // w = 100 and g = 20 in a label 80 wide. continuous rests at x 0 (label and text
    // coordinates agree); continuousReverse at x -20 (text x = label x + 20).
    struct Case {
        MarqueeType type;
        double labelX;
        std::optional<double> textX;
    };
    const std::vector<Case> cases = {
        {MarqueeType::continuous, 130, 10},
        {MarqueeType::continuous, 110, std::nullopt},
        {MarqueeType::continuous, 99, 99},
        {MarqueeType::continuous, 120, 0},
        {MarqueeType::continuous, 220, std::nullopt},  // the upper end is excluded
        {MarqueeType::continuousReverse, -70, 70},  // text x -50, in the span -120 to -20
        {MarqueeType::continuousReverse, -140, 0},  // text x -120, the span's lower end
        {MarqueeType::continuousReverse, -40, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.type) << " at " << c.labelX);
        auto label = MarqueeLabel::create<RecordingLabel>(CGRectMake(0, 0, 80, 20));
        label->setFont(UIFont::systemFontOfSize(10));
        // Twenty characters of 5 points make exactly 100, the width the cases are worked out from;
        // the assertion after display checks it.
        label->setText(std::string(20, 'J'));  // 'J' is half an em: 5 points
        label->setType(c.type);
        label->setFadeLength(20);
        // Held, so that the label stays at its resting position, which the expected values assume.
        label->setHoldScrolling(true);
        display(label);
        ASSERT_EQ(label->sublabel()->frame().size.width, 100);
        const auto point = label->textPoint({c.labelX, 5});
        // Must be an assertion: the next line reads the expected value, which is there only if
        // both sides agree that a point exists.
        ASSERT_EQ(point.has_value(), c.textX.has_value());
        if (point) EXPECT_NEAR(point->x, *c.textX, 1e-9);
        label->removeFromSuperview();
    }
}

}  // namespace
}  // namespace marquee_testing
