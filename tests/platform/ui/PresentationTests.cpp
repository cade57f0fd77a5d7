/*
 * Drives view controllers through presentation and dismissal on a test clock and compares what
 * happens with exact expectations. Controllers and completion blocks write into one shared log, so
 * the order of lines across several controllers is itself what gets checked. Calls such as
 * presentViewController change the relationships at once; pump() then runs the next turn, and
 * advance() moves the clock through an animated transition. The first fixture covers single
 * presentations, their drawing, frames, colours and touches. A second fixture builds on it with a
 * menu and an alert already up, for transitions that start before earlier ones have ended.
 */
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/window/WindowCanvas.h"

namespace platform::testing {
namespace {

// Writes its appearance callbacks as "name.event" into a log it doesn't own, so the vector must
// outlive the controller. Several controllers share one log, which is how the tests see the order
// between presenter and presented.
struct LoggingController : UIViewController {
    LoggingController(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
    void viewWillAppear(bool) override { log->push_back(name + ".willAppear"); }
    void viewDidAppear(bool) override { log->push_back(name + ".didAppear"); }
    void viewWillDisappear(bool) override { log->push_back(name + ".willDisappear"); }
    void viewDidDisappear(bool) override { log->push_back(name + ".didDisappear"); }
    std::string name;
    std::vector<std::string>* log;
};

class Presentation : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The base set-up runs first; the root then goes into a window, because a presenter
        // outside a window is refused. The log is cleared last, so lines written while the root
        // was being shown don't count in a test's expectations.
        root_ = std::make_shared<LoggingController>("root", &log_);
        window_ = makeWindow(root_);
        log_.clear();
    }
    std::shared_ptr<LoggingController> make(const std::string& name) {
        return std::make_shared<LoggingController>(name, &log_);
    }
    // The completions noted, without the appearance callbacks.
    std::vector<std::string> completions() const {
        std::vector<std::string> out;
        // A line counts as a completion when it has no dot, since the callbacks always write one
        // between name and event. Notes logged by completions must therefore stay free of dots:
        // "menu gone" is kept, "menu.willAppear" is dropped.
        for (auto& line : log_)
            if (line.find('.') == std::string::npos) out.push_back(line);
        return out;
    }
    // Declared ahead of the root and the window: members are destroyed in reverse order, so the
    // log is still there while those two go.
    std::vector<std::string> log_;
    std::shared_ptr<LoggingController> root_;
    std::shared_ptr<UIWindow> window_;
};

TEST_F(Presentation, PresentAndDismissInOrderWithCompletionsOnTheNextTurn) {
    auto modal = make("modal");
    modal->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    root_->presentViewController(modal, false, [&] { log_.push_back("presented"); });
    // Before any turn has run, the "will" callbacks are already out, the links between the two
    // controllers are set and the view is in the window. Only the "did" callbacks and the
    // completion wait for pump().
    EXPECT_EQ(log_, (std::vector<std::string>{"modal.willAppear", "root.willDisappear"}));
    EXPECT_TRUE(modal->isBeingPresented());
    EXPECT_EQ(root_->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root_);
    EXPECT_EQ(modal->view()->window(), window_);
    pump();
    EXPECT_EQ(log_, (std::vector<std::string>{"modal.willAppear", "root.willDisappear", "modal.didAppear",
                                              "root.didDisappear", "presented"}));
    EXPECT_FALSE(modal->isBeingPresented());

    log_.clear();
    // Here the presented controller is asked to dismiss itself; other tests ask the presenter
    // instead. Both ways take the presented controller down.
    modal->dismissViewControllerAnimated(false, [&] { log_.push_back("dismissed"); });
    EXPECT_TRUE(modal->isBeingDismissed());
    EXPECT_EQ(log_, (std::vector<std::string>{"modal.willDisappear", "root.willAppear"}));
    pump();
    EXPECT_EQ(log_, (std::vector<std::string>{"modal.willDisappear", "root.willAppear", "modal.didDisappear",
                                              "root.didAppear", "dismissed"}));
    EXPECT_FALSE(modal->isBeingDismissed());
    // Both directions of the link and the view's window have to be cleared, or the root would
    // still count as presenting and refuse its next presentation.
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
    EXPECT_EQ(modal->view()->window(), nullptr);
}

TEST_F(Presentation, AnimatedTransitionsTakeTheirTimeOnTheClock) {
    auto sheet = make("sheet");
    int presented = 0, dismissed = 0;
    root_->presentViewController(sheet, true, [&] { presented++; });
    // A turn without clock time isn't enough for an animated presentation, so the count is still 0
    // here and reaches 1 only after the full duration.
    pump();
    EXPECT_EQ(presented, 0);
    advance(kTransitionDuration);
    EXPECT_EQ(presented, 1);
    // A sheet leaves the presenter on screen: no disappearance for it.
    EXPECT_EQ(log_, (std::vector<std::string>{"sheet.willAppear", "sheet.didAppear"}));
    // The two completions add 1 and 10 so that the sum tells them apart: 11 means both ran once, 1
    // or 10 would mean one was lost, and 12 or 21 that one ran twice.
    root_->dismissViewControllerAnimated(true, [&] { dismissed++; });
    // A second dismissal while the first runs gets its completion after it.
    root_->dismissViewControllerAnimated(true, [&] { dismissed += 10; });
    // Half the duration leaves the dismissal running with neither completion called. The full
    // duration that follows brings the total to one and a half, well past the end.
    advance(kTransitionDuration / 2);
    EXPECT_TRUE(sheet->isBeingDismissed());
    EXPECT_EQ(dismissed, 0);
    advance(kTransitionDuration);
    EXPECT_EQ(dismissed, 11);
}

// What the window draws of animated transitions, at chosen times of the clock: a cover slides up
// from the bottom edge and back down, a cross-dissolve and an alert fade in and out, each over
// the transition's 0.35 s with its ease in and out (half way at half time); a controller shown
// again comes in afresh.
TEST_F(Presentation, AnimatedTransitionsAreDrawnMoving) {
    root_->view()->setBackgroundColor(UIColor::white());
    const double height = window_->bounds().size.height, width = window_->bounds().size.width;
    WindowCanvas canvas;
    // Paints a fresh frame at scale 1, so points and pixels coincide, and reads one pixel as red,
    // green and blue. As it repaints on every call, it shows the window as it stands at the
    // current clock time.
    auto at = [&](double x, double y) {
        EXPECT_TRUE(canvas.paint(*window_, 1));
        const CGPixel seen = canvas.snapshot()->pixel(size_t(x), size_t(y));
        return std::vector<int>{seen.red, seen.green, seen.blue};
    };
    const std::vector<int> white{255, 255, 255}, red{255, 0, 0};
    const double middle = width / 2;

    auto cover = make("cover");
    cover->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    cover->view()->setBackgroundColor(UIColor{1, 0, 0, 1});
    root_->presentViewController(cover, true);
    pump();
    EXPECT_EQ(at(middle, height - 2), white) << "it starts below the bottom edge";
    advance(kTransitionDuration / 2);
    // Samples 8 points either side of the moving edge. With a height of 844 the cover's top is at
    // 422 at half time, so row 414 still shows the white root and row 430 the red cover.
    EXPECT_EQ(at(middle, height / 2 - 8), white) << "half way up at half time";
    EXPECT_EQ(at(middle, height / 2 + 8), red);
    // The frame already has its final origin while the picture is half way, so layout code that
    // reads the frame doesn't see the slide.
    EXPECT_EQ(cover->view()->frame().origin.y, 0) << "only the drawing moves";
    // The extra 0.01 s puts the clock clearly past the end, so the check doesn't hang on the two
    // halves adding up exactly.
    advance(kTransitionDuration / 2 + 0.01);
    EXPECT_EQ(at(middle, 2), red) << "in place at the end";

    cover->dismissViewControllerAnimated(true);
    // No time has passed since the dismissal began, so the cover must still be drawn in its place.
    EXPECT_EQ(at(middle, 2), red);
    advance(kTransitionDuration / 2);
    EXPECT_EQ(at(middle, height / 2 - 8), white) << "half way down at half time";
    EXPECT_EQ(at(middle, height / 2 + 8), red);
    advance(kTransitionDuration / 2 + 0.01);
    EXPECT_EQ(at(middle, height - 2), white) << "gone";
    EXPECT_EQ(cover->view()->window(), nullptr);
    // Presents the very same controller again, without animation: an offset left over from the
    // slide down would show here as white in the middle of the window.
    root_->presentViewController(cover, false);
    pump();
    EXPECT_EQ(at(middle, height / 2), red) << "shown again at once, not left below the edge";
    // The root has to be free again before the dissolve, since a presenter that is already
    // presenting turns the next one down.
    cover->dismissViewControllerAnimated(false);
    pump();

    auto dissolve = make("dissolve");
    dissolve->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    dissolve->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    dissolve->view()->setBackgroundColor(UIColor{1, 0, 0, 1});
    root_->presentViewController(dissolve, true);
    advance(kTransitionDuration / 2);
    // Red at half strength over white gives 255 in the red channel and about 127.5 in green. Red
    // therefore can't show the fade; green is the channel that does.
    std::vector<int> half = at(middle, height / 2);
    EXPECT_EQ(half[0], 255);
    EXPECT_NEAR(half[1], 128, 3) << "half faded in at half time";
    advance(kTransitionDuration / 2 + 0.01);
    EXPECT_EQ(at(middle, height / 2), red);
    dissolve->dismissViewControllerAnimated(true);
    advance(kTransitionDuration / 2);
    half = at(middle, height / 2);
    EXPECT_NEAR(half[1], 128, 3) << "half faded out at half time";
    advance(kTransitionDuration / 2 + 0.01);
    EXPECT_EQ(at(middle, height / 2), white);

    // An alert's dimming takes a fifth of the colours behind it once it is in.
    auto alert = std::make_shared<UIAlertController>("Title", "");
    alert->addAction({"OK", UIAlertActionStyle::Cancel, nullptr});
    root_->presentViewController(alert, true);
    advance(kTransitionDuration / 2);
    // The corner lies outside the alert's box and shows only white under the dimming. Full dimming
    // leaves 0.8 * 255 = 204; at half time it takes a tenth, and 0.9 * 255 is 229.5, hence 230
    // with a tolerance.
    EXPECT_NEAR(at(4, 4)[0], 230, 3) << "half dimmed at half time";
    advance(kTransitionDuration / 2 + 0.01);
    EXPECT_NEAR(at(4, 4)[0], 204, 1);
    alert->dismissViewControllerAnimated(true);
    // Lets the alert's dismissal run out, so the test doesn't end in the middle of a transition.
    advance(kTransitionDuration + 0.01);
}

TEST_F(Presentation, RefusedPresentationsNeverCallTheirCompletion) {
    int completions = 0;
    auto first = make("first");
    root_->presentViewController(first, false, [&] { completions++; });
    pump();
    // The count of 1 from the one accepted presentation is the baseline for the cases below, so
    // going on without it would make their checks meaningless.
    ASSERT_EQ(completions, 1);

    struct Case {
        const char* name;
        std::function<void()> attempt;
    };
    // Kept outside the case list and never put in a window, which is the only thing that gets its
    // presentation refused.
    auto offscreen = make("offscreen");
    const std::vector<Case> cases = {
        {"presenter already presenting", [&] { root_->presentViewController(make("second"), false, [&] { completions++; }); }},
        {"controller already presented", [&] { first->presentViewController(first, false, [&] { completions++; }); }},
        {"presenter not in a window", [&] { offscreen->presentViewController(make("x"), false, [&] { completions++; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.attempt();
        // Completions come on a later turn, so a refusal can only be told from a delayed call
        // after a turn has run.
        pump();
        EXPECT_EQ(completions, 1);
    }
    // The refused attempts must also leave the existing presentation as it was.
    EXPECT_EQ(root_->presentedViewController(), first);
}

TEST_F(Presentation, DismissingFromTheBottomTakesTheWholeStack) {
    auto a = make("a"), b = make("b");
    root_->presentViewController(a, false);
    pump();
    a->presentViewController(b, false);
    pump();
    EXPECT_EQ(a->presentedViewController(), b);
    log_.clear();
    bool done = false;
    // The root is asked, yet both controllers above it are marked as leaving at once. The
    // callbacks go from the top down, b before a, first both "will" lines and then both "did"
    // lines. The root logs nothing, as the sheets never took it off screen.
    root_->dismissViewControllerAnimated(false, [&] { done = true; });
    EXPECT_TRUE(a->isBeingDismissed());
    EXPECT_TRUE(b->isBeingDismissed());
    pump();
    EXPECT_TRUE(done);
    EXPECT_EQ(log_, (std::vector<std::string>{"b.willDisappear", "a.willDisappear", "b.didDisappear", "a.didDisappear"}));
    EXPECT_EQ(b->view()->window(), nullptr);
    // Dismissing with nothing presented still completes, once.
    int count = 0;
    root_->dismissViewControllerAnimated(false, [&] { count++; });
    pump();
    EXPECT_EQ(count, 1);
}

TEST_F(Presentation, FramesFollowThePresentationStyle) {
    // Expected frames are in window coordinates. On the 390 by 844 phone both sheets end at the
    // bottom edge: 57 + 787 = 844, and the medium one starts at half height, 422. On the 820 by
    // 1180 pad the form sheet is centred: (820 - 540) / 2 = 140 and (1180 - 620) / 2 = 280.
    struct Case {
        const char* name;
        UIUserInterfaceIdiom idiom;
        UIModalPresentationStyle style;
        std::vector<UISheetDetent> detents;
        CGRect expected;
    };
    const std::vector<Case> cases = {
        {"phone full screen", UIUserInterfaceIdiom::Phone, UIModalPresentationStyle::FullScreen, {}, CGRectMake(0, 0, 390, 844)},
        {"phone large sheet", UIUserInterfaceIdiom::Phone, UIModalPresentationStyle::Automatic, {}, CGRectMake(0, 57, 390, 787)},
        {"phone medium sheet", UIUserInterfaceIdiom::Phone, UIModalPresentationStyle::PageSheet, {UISheetDetent::Medium}, CGRectMake(0, 422, 390, 422)},
        {"pad form sheet", UIUserInterfaceIdiom::Pad, UIModalPresentationStyle::FormSheet, {}, CGRectMake(140, 280, 540, 620)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The idiom decides the screen size, so it has to be set before the window is made; the
        // fixture's own window can't serve here.
        UIDevice::currentDevice().setUserInterfaceIdiom(c.idiom);
        auto root = UIViewController::make();
        auto window = makeWindow(root);
        auto modal = UIViewController::make();
        modal->setModalPresentationStyle(c.style);
        // Only styles with a sheet controller may list detents in a case, because the pointer is
        // used unchecked and is null for a popover.
        if (!c.detents.empty()) modal->sheetPresentationController()->setDetents(c.detents);
        root->presentViewController(modal, false);
        pump();
        EXPECT_EQ(modal->view()->frame(), c.expected);
        root->dismissViewControllerAnimated(false);
        pump();
    }
}

TEST_F(Presentation, SheetsAndPopoversAreOpaqueCards) {
    // An empty "own" leaves the view's colour untouched, and an empty "expected" means the view
    // must still have none after presentation. Sheets and popovers turn a missing or fully clear
    // colour into white, keep a real one such as blue, and over-full-screen gets no fill.
    struct Case {
        const char* name;
        UIModalPresentationStyle style;
        std::optional<UIColor> own;
        std::optional<UIColor> expected;
    };
    const UIColor white{1, 1, 1, 1}, blue{0, 0, 1, 1};
    const std::vector<Case> cases = {
        {"sheet", UIModalPresentationStyle::PageSheet, std::nullopt, white},
        {"automatic", UIModalPresentationStyle::Automatic, std::nullopt, white},
        {"popover", UIModalPresentationStyle::Popover, std::nullopt, white},
        {"clear sheet", UIModalPresentationStyle::FormSheet, UIColor{0, 0, 0, 0}, white},
        {"coloured sheet", UIModalPresentationStyle::PageSheet, blue, blue},
        {"over full screen", UIModalPresentationStyle::OverFullScreen, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto modal = UIViewController::make();
        modal->setModalPresentationStyle(c.style);
        if (c.own) modal->view()->setBackgroundColor(*c.own);
        root_->presentViewController(modal, false);
        pump();
        EXPECT_EQ(modal->view()->backgroundColor(), c.expected);
        root_->dismissViewControllerAnimated(false);
        pump();
    }
}

TEST_F(Presentation, PopoverOnThePadCentresOnItsSource) {
    UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    auto root = UIViewController::make();
    auto window = makeWindow(root);
    auto pop = UIViewController::make();
    pop->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    // The style chosen just before decides which presentation controller exists: the popover one
    // is there and the sheet one is null.
    ASSERT_NE(pop->popoverPresentationController(), nullptr);
    EXPECT_EQ(pop->sheetPresentationController(), nullptr);
    pop->popoverPresentationController()->setSourceView(root->view());
    // An empty rectangle at (410, 590), the middle of the pad's 820 by 1180 screen. With no arrow
    // direction permitted, the 320 by 480 popover is centred on that point: 410 - 160 = 250 and
    // 590 - 240 = 350.
    pop->popoverPresentationController()->setSourceRect(CGRectMake(410, 590, 0, 0));
    pop->popoverPresentationController()->setPermittedArrowDirections(0);
    root->presentViewController(pop, true);
    advance(kTransitionDuration);
    EXPECT_EQ(pop->view()->frame(), CGRectMake(250, 350, 320, 480));
}

TEST_F(Presentation, ChildrenAndResponderChain) {
    auto child = make("child");
    // Embedding takes three steps in this order: register the child, add its view, then tell it
    // that the move is done. The responder chain checked below needs both the parent link and the
    // view hierarchy.
    root_->addChildViewController(child);
    root_->view()->addSubview(child->view());
    child->didMoveToParentViewController(root_.get());
    auto label = UIView::make();
    child->view()->addSubview(label);
    EXPECT_EQ(label->nextResponder(), child->view());
    EXPECT_EQ(child->view()->nextResponder(), child);
    // The chain goes from a view to its controller and from there to the view's superview, so the
    // child's next responder is the root's view and not the root controller.
    EXPECT_EQ(child->nextResponder(), root_->view());
    EXPECT_EQ(child->parentViewController(), root_);
    // A child presents through its topmost parent.
    auto modal = make("modal");
    child->presentViewController(modal, false);
    EXPECT_EQ(root_->presentedViewController(), modal);
    child->removeFromParentViewController();
    EXPECT_TRUE(root_->childViewControllers().empty());
}

// A form answered at once (a key pressed as it slides in) leaves with its presentation's and its
// dismissal's completions run.
TEST_F(Presentation, ADismissalDuringThePresentationEndsIt) {
    // Runs once with the presenter asked to dismiss and once with the presented controller. The
    // root is shared by both rounds, so the second can only present if the first has left it free.
    for (bool fromPresented : {false, true}) {
        SCOPED_TRACE(fromPresented);
        auto modal = make("modal");
        modal->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        log_.clear();
        root_->presentViewController(modal, true, [&] { log_.push_back("presented"); });
        // The dismissal starts at half time. Twice the duration afterwards is enough for the rest
        // of the presentation and a full dismissal: 0.175 + 0.35 = 0.525 s against 0.7 s.
        advance(kTransitionDuration / 2);
        (fromPresented ? std::static_pointer_cast<UIViewController>(modal) : root_)
            ->dismissViewControllerAnimated(true, [&] { log_.push_back("dismissed"); });
        advance(kTransitionDuration * 2);
        pump();
        EXPECT_EQ(completions(), (std::vector<std::string>{"presented", "dismissed"}));
        EXPECT_EQ(root_->presentedViewController(), nullptr);
        EXPECT_EQ(modal->view()->window(), nullptr);
    }
}

// A tap while a controller slides in or out reaches neither it nor what lies under it: the
// presented view is in the window from the start, its transition not yet over.
TEST_F(Presentation, TouchesReachNothingWhileAPresentationOrDismissalRuns) {
    int under = 0, over = 0;
    root_->view()->addGestureRecognizer(
        std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { under++; }));
    auto modal = make("modal");
    modal->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    modal->view()->addGestureRecognizer(
        std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { over++; }));
    const CGPoint point = CGPointMake(100, 200);

    root_->presentViewController(modal, true);
    // 0.3 s lies inside the 0.35 s transition and the further 0.1 s brings it to 0.4 s, past the
    // end. The same two steps are used for the dismissal.
    advance(0.3);
    EXPECT_EQ(window_->tap(point), nullptr);
    EXPECT_EQ(under + over, 0);
    advance(0.1);
    EXPECT_EQ(window_->tap(point), modal->view());
    EXPECT_EQ(over, 1);

    modal->dismissViewControllerAnimated(true);
    advance(0.3);
    EXPECT_EQ(window_->tap(point), nullptr);
    // The 1 is the earlier tap on the modal; the tap during the dismissal has added nothing to
    // either count.
    EXPECT_EQ(under + over, 1);
    advance(0.1);
    EXPECT_EQ(window_->tap(point), root_->view());
    EXPECT_EQ(under, 1);
    EXPECT_EQ(over, 1);
}

// A menu shown full screen with an alert over it, as a debug menu puts one up.
class OverlappingTransitions : public Presentation {
protected:
    void SetUp() override {
        Presentation::SetUp();
        showMenuWithAlert();
    }
    // Ends with an empty log and the alert on the menu on the root, both transitions finished. It
    // can be called again for a further round once the root is free, and then makes new
    // controllers. It returns void because ASSERT_EQ needs that; a failed assertion leaves only
    // this helper.
    void showMenuWithAlert() {
        menu_ = make("menu");
        menu_->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        root_->presentViewController(menu_, true);
        advance(kTransitionDuration);
        alert_ = makeAlert("alert");
        menu_->presentViewController(alert_, true);
        advance(kTransitionDuration);
        ASSERT_EQ(menu_->presentedViewController(), alert_);
        log_.clear();
    }
    // A logging controller plays the alert, so its callbacks can be checked. Over-full-screen
    // leaves the menu on screen below it, which is why the menu has no appearance lines when
    // alerts come and go.
    std::shared_ptr<LoggingController> makeAlert(const std::string& name) {
        auto alert = make(name);
        alert->setModalPresentationStyle(UIModalPresentationStyle::OverFullScreen);
        return alert;
    }
    // The returned block holds its own copy of the line but a plain pointer to the fixture, so it
    // must run while the fixture is alive.
    std::function<void()> note(const std::string& line) {
        return [this, line] { log_.push_back(line); };
    }
    // What the window holds besides the root's view.
    std::vector<std::shared_ptr<UIView>> leftInWindow() const {
        // Looks at direct subviews of the window, so it also catches a helper view that a
        // transition put there and didn't take away.
        std::vector<std::shared_ptr<UIView>> left;
        for (auto& v : window_->subviews())
            if (v != root_->view()) left.push_back(v);
        return left;
    }
    std::shared_ptr<LoggingController> menu_, alert_;
};

TEST_F(OverlappingTransitions, AlertAndMenuLeaveInAnyOrderAndEveryCompletionRuns) {
    struct Case {
        const char* name;
        std::function<void()> start;
    };
    // The blocks capture by reference and read the menu and alert members only when run, so each
    // case acts on the pair made for its own round.
    const std::vector<Case> cases = {
        {"the alert, then the menu from the alert's handler",
         [&] {
             alert_->dismissViewControllerAnimated(false, [&] {
                 log_.push_back("alert handler");
                 menu_->dismissViewControllerAnimated(true, note("menu gone"));
             });
         }},
        {"the menu, then the alert's own",
         [&] {
             root_->dismissViewControllerAnimated(true, note("menu gone"));
             alert_->dismissViewControllerAnimated(false, note("alert handler"));
         }},
        {"the alert's own, then the menu in the same turn",
         [&] {
             alert_->dismissViewControllerAnimated(false, note("alert handler"));
             root_->dismissViewControllerAnimated(true, note("menu gone"));
         }},
        {"the menu at once, then the alert's own animated",
         [&] {
             root_->dismissViewControllerAnimated(false, note("menu gone"));
             alert_->dismissViewControllerAnimated(true, note("alert handler"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has already shown the pair for the first case; later ones need a new pair, as the
        // case before has dismissed the old one.
        if (&c != &cases.front()) showMenuWithAlert();
        c.start();
        // One second covers even two animated transitions in a row, 0.7 s.
        advance(1);
        std::vector<std::string> alertAppearance;
        for (auto& line : log_)
            if (line.rfind("alert.", 0) == 0) alertAppearance.push_back(line);
        // The order is the same in all four cases, even where the menu's dismissal was asked for
        // first or is the quicker one: the alert on top finishes before the menu. Its two
        // appearance lines come once each, although two dismissals involve it.
        EXPECT_EQ(completions(), (std::vector<std::string>{"alert handler", "menu gone"}));
        EXPECT_EQ(alertAppearance, (std::vector<std::string>{"alert.willDisappear", "alert.didDisappear"}));
        EXPECT_TRUE(leftInWindow().empty());
        EXPECT_FALSE(alert_->isBeingDismissed());
        EXPECT_FALSE(menu_->isBeingDismissed());
        EXPECT_EQ(root_->presentedViewController(), nullptr);
    }
}

TEST_F(OverlappingTransitions, TheNextAlertWaitsForTheLastToLeave) {
    auto next = makeAlert("next");
    alert_->dismissViewControllerAnimated(false, note("last gone"));
    menu_->presentViewController(next, true, note("next shown"));
    // While it waits, the new alert already has its presenter and counts as being presented, but
    // its view isn't in the window until the old alert has gone.
    EXPECT_TRUE(next->isBeingPresented());
    EXPECT_EQ(next->presentingViewController(), menu_);
    EXPECT_EQ(next->view()->window(), nullptr);
    pump();
    EXPECT_EQ(menu_->presentedViewController(), next);
    EXPECT_EQ(alert_->view()->window(), nullptr);
    EXPECT_EQ(next->view()->window(), window_);
    advance(kTransitionDuration);
    EXPECT_EQ(log_, (std::vector<std::string>{"alert.willDisappear", "alert.didDisappear", "last gone", "next.willAppear",
                                              "next.didAppear", "next shown"}));
    EXPECT_FALSE(next->isBeingPresented());
}

TEST_F(OverlappingTransitions, APresentationFromBelowTheLeavingMenuFollowsIt) {
    auto inspector = make("inspector");
    inspector->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    root_->dismissViewControllerAnimated(true, note("menu gone"));
    // The presenter itself stays, so the request waits instead of being refused. The first
    // duration ends the menu's dismissal and puts the inspector in, the second ends the
    // inspector's own slide.
    root_->presentViewController(inspector, true, note("inspector shown"));
    advance(kTransitionDuration);
    EXPECT_EQ(root_->presentedViewController(), inspector);
    EXPECT_EQ(leftInWindow(), (std::vector<std::shared_ptr<UIView>>{inspector->view()}));
    advance(kTransitionDuration);
    EXPECT_EQ(completions(), (std::vector<std::string>{"menu gone", "inspector shown"}));
}

TEST_F(OverlappingTransitions, NothingIsPresentedOnALeavingMenu) {
    auto late = makeAlert("late");
    root_->dismissViewControllerAnimated(true, note("menu gone"));
    // Unlike a presenter that stays, a menu on its way out turns the request down at once: no
    // link, no view in the window and no completion, even after the clock has run on.
    menu_->presentViewController(late, true, note("late shown"));
    EXPECT_EQ(late->presentingViewController(), nullptr);
    EXPECT_EQ(late->view()->window(), nullptr);
    advance(1);
    EXPECT_EQ(completions(), (std::vector<std::string>{"menu gone"}));
    EXPECT_TRUE(leftInWindow().empty());
}

TEST_F(OverlappingTransitions, AWaitingPresentationDismissedIsDropped) {
    auto waiting = make("waiting");
    root_->dismissViewControllerAnimated(true, note("menu gone"));
    root_->presentViewController(waiting, true, note("waiting shown"));
    // Takes back a presentation that hasn't begun. Its own completion never runs, while the
    // dismissal's does, and ahead of the menu's, which is still sliding out.
    waiting->dismissViewControllerAnimated(false, note("waiting dismissed"));
    EXPECT_FALSE(waiting->isBeingPresented());
    EXPECT_EQ(waiting->presentingViewController(), nullptr);
    advance(1);
    EXPECT_EQ(completions(), (std::vector<std::string>{"waiting dismissed", "menu gone"}));
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_TRUE(leftInWindow().empty());
}

TEST_F(OverlappingTransitions, ALateEndOfAnOldDismissalLeavesTheNewAlertAlone) {
    // The alert's slow dismissal is overtaken by the menu's quick one; the menu comes back with
    // a new alert before the slow one would have ended.
    alert_->dismissViewControllerAnimated(true, note("alert gone"));
    root_->dismissViewControllerAnimated(false, note("menu gone"));
    pump();
    root_->presentViewController(menu_, false);
    pump();
    auto next = makeAlert("next");
    menu_->presentViewController(next, false);
    pump();
    // Moves the clock to where the first alert's animated dismissal would have ended. That late
    // end must not take down the new alert on the same menu, nor run "alert gone" a second time.
    advance(kTransitionDuration);
    EXPECT_EQ(menu_->presentedViewController(), next);
    EXPECT_EQ(next->view()->window(), window_);
    EXPECT_FALSE(next->isBeingDismissed());
    EXPECT_EQ(completions(), (std::vector<std::string>{"alert gone", "menu gone"}));
}

}  // namespace
}  // namespace platform::testing
