// The full-screen ad controller: presentation refusals, orientation, its close button and the
// ways it leaves the screen.
#include <gtest/gtest.h>

#include <cmath>

#include "FullScreenTest.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/fullscreen/GADAdPresenter.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADCloseButtonMonitor.h"
#include "ads/formats/fullscreen/GADCustomCloseActionMonitor.h"
#include "ads/formats/fullscreen/GADFullScreenAdConfiguration.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/formats/fullscreen/GADOrientationMasks.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/web/GADWebAdView.h"
#include "platform/ui/animation/CALayerRenderer.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/WindowCanvas.h"
#include "tests/ads/SDKConsole.h"

namespace {

using namespace platform;
using Names = std::vector<std::string>;

// An ad view whose content has a size of its own.
class SizedAdView : public UIView {
public:
    // The frame starts at the content size, but the intrinsic size stays fixed when layout later
    // stretches the frame. That lets a test tell the two apart.
    explicit SizedAdView(CGSize content) : UIView(CGRect{{0, 0}, content}), content_(content) {}
    CGSize intrinsicContentSize() const override { return content_; }

private:
    CGSize content_;
};

// The application's answer for its main window.
class OrientationDelegate : public UIApplicationDelegate {
public:
    // Masks are sums of 1 << orientation: 2 is portrait, 4 upside-down portrait, 8 and 16 the two
    // landscapes, so 30 allows all four.
    explicit OrientationDelegate(UIInterfaceOrientationMask mask) : mask_(mask) {}
    bool respondsToSupportedInterfaceOrientationsForWindow() const override { return true; }
    UIInterfaceOrientationMask supportedInterfaceOrientationsForWindow(UIApplication&, UIWindow*) override { return mask_; }

private:
    UIInterfaceOrientationMask mask_;
};

// Gives each test a window to present from, and afterwards checks that no intermission is left
// open. A test may end with its ad still on screen, since TearDown dismisses what the root
// controller presents.
class FullScreenViewController : public adstest::FullScreenTest {
protected:
    void SetUp() override {
        FullScreenTest::SetUp();
        GADIntermission::sharedInstance();
        window_ = makeWindow(makeScene());
        // Comes last, so that whatever the set-up itself posted doesn't show in a test's lists.
        clearRecords();
    }
    void TearDown() override {
        if (auto presented = window_->rootViewController()->presentedViewController()) {
            GADDismissPresenter(std::dynamic_pointer_cast<GADFullScreenAdViewController>(presented));
            // The dismissal is animated, and the intermission has ended only once it is over;
            // without this wait the check below would come too early.
            settle();
        }
        EXPECT_FALSE(GADIntermission::sharedInstance()->active());
        FullScreenTest::TearDown();
    }
    std::shared_ptr<GADFullScreenAdViewController> makeController(CGSize content = {390, 844}) {
        auto controller = GADFullScreenAdViewController::make(std::make_shared<SizedAdView>(content),
                                                              GADEventContext::make(GADEventContext::rootContext(), "ad"));
        // 30 is 2 + 4 + 8 + 16, so the ad accepts any orientation and a test must narrow it when
        // orientation matters.
        controller->setAdOrientations(30);
        return controller;
    }
    void present(const std::shared_ptr<GADFullScreenAdViewController>& controller) {
        GADPresentWithPresenter(controller, window_->rootViewController(), nullptr, nullptr);
        // On return the transition is over and the controller is on screen. Tests that look at the
        // state in between call GADPresentWithPresenter themselves.
        settle();
    }
    static void tap(const std::shared_ptr<UIControl>& control) {
        // Sends the event straight to the control's targets without hit testing, so it tells
        // nothing about whether a finger could reach the button.
        control->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }

    std::shared_ptr<UIWindow> window_;
};

// Positions run along the top from the right (0, 1, 2), then the centre (3), then along the bottom
// from the right (4, 5, 6). Right is 320 - 52 = 268, bottom 480 - 52 = 428, and the middles are
// 268 / 2 = 134 and 428 / 2 = 214. Unknown values such as 7 and -1 land at the top right, like 0.
TEST_F(FullScreenViewController, CloseButtonPositionsAndSizes) {
    struct Case {
        long position;
        CGPoint origin;
    };
    // A 320 x 480 container and the default 52 x 52 button (32 + 20 each way).
    const Case cases[] = {
        {0, {268, 0}}, {1, {134, 0}}, {2, {0, 0}}, {3, {134, 214}}, {4, {268, 428}},
        {5, {134, 428}}, {6, {0, 428}}, {7, {268, 0}}, {-1, {268, 0}},
    };
    auto container = UIView::make(CGRect{{0, 0}, {320, 480}});
    auto button = GADCloseButton::make(nullptr);
    auto monitor = GADCloseButtonMonitor::make(button, container);
    EXPECT_EQ(button->superview(), container);
    EXPECT_EQ(button->preferredPosition(), 2) << "the setting's default";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        button->setPreferredPosition(c.position);
        // The new position reaches the frame through layout, so the pass has to come before the
        // frame is read.
        container->layoutIfNeeded();
        EXPECT_EQ(button->frame(), (CGRect{c.origin, {52, 52}}));
    }

    // Set before the next button is made, which takes its sizes from them: 40 + 10 = 50 wide and
    // 30 + 6 = 36 high.
    setSettings({{"close_button_tap_size_width", "40"}, {"close_button_tap_size_height", "30"},
                 {"close_padding_w", "10"}, {"close_padding_h", "6"}, {"close_button_position", "4"}});
    auto configured = GADCloseButton::make(nullptr);
    EXPECT_EQ(configured->frame().size, (CGSize{50, 36}));
    EXPECT_EQ(configured->intrinsicContentSize(), (CGSize{50, 36}));
    // Replaces the tap size but keeps the configured padding: 60 + 10 = 70 by 60 + 6 = 66. At
    // position 4 the origin is then 320 - 70 = 250 and 480 - 66 = 414.
    configured->setPreferredTapSize({60, 60});
    EXPECT_EQ(configured->intrinsicContentSize(), (CGSize{70, 66}));
    auto placed = GADCloseButtonMonitor::make(configured, container);
    container->layoutIfNeeded();
    EXPECT_EQ(configured->frame(), (CGRect{{250, 414}, {70, 66}}));
    EXPECT_EQ(configured->accessibilityLabel(), "Close Advertisement");
}

// The images are stored at scale 2, so 48 pixels make 24 points and 50 pixels make 25. Colours 1
// to 3 give the smaller image; 0, 4 and 5 give the larger one.
TEST_F(FullScreenViewController, CloseImagesByColour) {
    struct Case {
        long color;
        long pixels;
    };
    for (const Case& c : {Case{1, 48}, Case{2, 48}, Case{3, 48}, Case{4, 50}, Case{0, 50}}) {
        SCOPED_TRACE(c.color);
        auto image = GADCloseButtonImageForColor(c.color);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelWidth(), c.pixels);
        EXPECT_EQ(image->pixelHeight(), c.pixels);
        EXPECT_EQ(image->scale(), 2);
    }
    // The button shows the colour the settings choose.
    for (const Case& c : {Case{3, 48}, Case{5, 50}}) {
        SCOPED_TRACE(c.color);
        setSettings({{"close_button_color", Value(static_cast<int64_t>(c.color))}});
        // A fresh button is made for each case, after the setting has changed, so its image has to
        // come from the new colour.
        auto image = GADCloseButton::make(nullptr)->imageForState(UIControlStateNormal);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelWidth(), c.pixels);
    }
}

// Here the position is worked out as a plain frame inside a rectangle, without constraints. The
// flexible margins are those facing away from the edges the region sticks to, so it keeps its
// place when the parent is resized: at the top right, the left and bottom margins give way.
TEST_F(FullScreenViewController, CloseRegionsOfFrameLayouts) {
    struct Case {
        long position;
        CGPoint origin;
        UIViewAutoresizing mask;
    };
    // The origin isn't zero, so a result that left it out would show. Position 4 gives x = 10 +
    // 300 - 50 = 260 and y = 20 + 200 - 40 = 180; position 3 gives 10 + 250 / 2 = 135 and 20 + 160
    // / 2 = 100.
    const CGRect rect{{10, 20}, {300, 200}};
    const Case cases[] = {
        {0, {260, 20}, UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin},
        {1, {135, 20}, UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin},
        {2, {10, 20}, UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin},
        {3, {135, 100}, UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin},
        {4, {260, 180}, UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin},
        {5, {135, 180}, UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin},
        {6, {10, 180}, UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin},
        {7, {10, 20}, UIViewAutoresizingNone},
        {-1, {10, 20}, UIViewAutoresizingNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Unlike the close button's layout, an unknown position falls back to the rectangle's own
        // origin, and its mask holds no flexible margin.
        EXPECT_EQ(GADCloseRegionFrameForPosition(c.position, {50, 40}, rect), (CGRect{c.origin, {50, 40}}));
        EXPECT_EQ(GADCloseRegionAutoresizingMask(c.position), c.mask);
    }
}

// Text becomes a mask: portrait is 2 + 4 = 6 and landscape 8 + 16 = 24. Text that isn't known
// gives 0, which allows nothing, so callers have to handle it.
TEST_F(FullScreenViewController, OrientationMasks) {
    struct Case {
        const char* text;
        UIInterfaceOrientationMask mask;
    };
    for (const Case& c : {Case{"any", 30}, Case{"portrait", 6}, Case{"landscape", 24}, Case{"p", 6}, Case{"l", 24},
                          Case{"current", 6}, Case{"sideways", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GADInterfaceOrientationMaskFromString(c.text), c.mask);
    }
    // Comparing the whole list also proves that the six known words report nothing.
    EXPECT_EQ(errorEvents, (Names{"Unknown orientation: sideways", "Unknown orientation: "}));
    // 1 << 3 = 8.
    EXPECT_EQ(GADOrientationMaskFromOrientation(3), 8u);
    // "Both" means one portrait and one landscape side: 2 | 16 has each, while 24 holds two
    // landscapes and no portrait.
    EXPECT_TRUE(GADOrientationMaskAllowsBoth(2 | 16));
    EXPECT_FALSE(GADOrientationMaskAllowsBoth(24));
    EXPECT_EQ(GADOrientationSignalString(1), std::optional<std::string>("p"));
    EXPECT_EQ(GADOrientationSignalString(4), std::optional<std::string>("l"));

    auto source = std::make_shared<Object>();
    // Builds the notification by hand and passes it straight to the parser, so the bus and its
    // observers take no part.
    auto action = [&](Value::Dictionary parameters) {
        return GADNotification{"com.zivire.ad.action.received.mraid.setOrientationProperties", source, source.get(),
                               Value::Dictionary{{"parameters", Value(parameters)}}, {}};
    };
    EXPECT_EQ(GADOrientationMaskFromActionNotification(action({{"o", "landscape"}})), 24u);
    // Where the text parser answers 0, the action parser answers 30: empty, unknown or missing
    // text leaves the ad free to turn rather than allowing it nothing.
    EXPECT_EQ(GADOrientationMaskFromActionNotification(action({{"o", ""}})), 30u);
    EXPECT_EQ(GADOrientationMaskFromActionNotification(action({{"o", "upside"}})), 30u);
    EXPECT_EQ(GADOrientationMaskFromActionNotification(action({})), 30u);
}

// An ad is refused when its mask and the application's share no bit: 2 & 24 = 0 and 24 & 6 = 0,
// but 2 & 30 = 2 passes. With the check switched off, even an empty overlap passes.
TEST_F(FullScreenViewController, UnsupportedOrientationsAreRefused) {
    struct Case {
        const char* name;
        UIInterfaceOrientationMask application;
        UIInterfaceOrientationMask ad;
        const char* check;
        bool refused;
    };
    const Case cases[] = {
        {"landscape ad, portrait application", 2, 24, "1", true},
        {"portrait ad, landscape application", 24, 6, "1", true},
        {"any ad, portrait application", 2, 30, "1", false},
        {"landscape ad, check off", 2, 24, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplication::sharedApplication()->setDelegate(std::make_shared<OrientationDelegate>(c.application));
        setSettings({{"check_orientation_at_presentation", c.check}});
        auto controller = makeController();
        // Replaces the 30 that makeController() has set.
        controller->setAdOrientations(c.ad);
        Error error;
        EXPECT_EQ(controller->canPresentFromViewController(window_->rootViewController(), &error), !c.refused);
        if (c.refused) {
            EXPECT_EQ(error.code(), 17);
            // The message matters as well as the code, because dead web content is refused with
            // code 17 too.
            EXPECT_EQ(error.localizedDescription(), "Ad orientation is not supported by application.");
        }
    }
}

// What would be cut off is the content size less the window size, and it may not exceed the limit
// for that side. 900 - 844 = 56 is over 40 and is refused, 880 - 844 = 36 passes, and 420 - 390 =
// 30 is over 20. A limit of -1 leaves that side unchecked, whereas 0 allows no cropping at all.
TEST_F(FullScreenViewController, AdsTooLargeForTheWindowAreRefused) {
    struct Case {
        const char* name;
        CGSize content;
        double maxCroppedWidth, maxCroppedHeight;
        const char* message;
    };
    // The window is the phone's 390 x 844 screen.
    const Case cases[] = {
        {"taller than allowed", {390, 900}, 0, 40, "Ad too large for window. Ad size: {390, 900}, window size {390, 844}."},
        {"wider than allowed", {420, 844}, 20, -1, "Ad too large for window. Ad size: {420, 844}, window size {390, 844}."},
        {"within the crop", {390, 880}, 0, 40, nullptr},
        {"no limits", {1000, 2000}, -1, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = makeController(c.content);
        controller->setMaxCroppedSize(c.maxCroppedWidth, c.maxCroppedHeight);
        // Starts afresh in each case, so an error from an earlier case can't satisfy a later one.
        Error error;
        const bool can = controller->canPresentFromViewController(window_->rootViewController(), &error);
        EXPECT_EQ(can, c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(error.code(), 16);
            EXPECT_EQ(error.localizedDescription(), c.message);
        }
    }
}

TEST_F(FullScreenViewController, DeadWebContentBlocksPresentationForGood) {
    auto controller = makeController();
    // Posted with the ad view as its object and before any presentation, so the controller has to
    // be listening from the time it is made.
    GADPostNotification(kGADAdViewTerminateNotification, controller->adView());
    Error error;
    EXPECT_FALSE(controller->canPresentFromViewController(window_->rootViewController(), &error));
    EXPECT_EQ(error.code(), 17);
    EXPECT_EQ(error.localizedDescription(), "Web view content process terminated.");
}

// The application allows only portrait (2) and the ad only landscape (24), so no orientation suits
// both. The screen stays portrait and the controller turns its own root view instead.
TEST_F(FullScreenViewController, LandscapeAdInAPortraitApplicationIsTurnedAQuarter) {
    UIApplication::sharedApplication()->setDelegate(std::make_shared<OrientationDelegate>(2));
    setSettings({{"force_orientation_no_multiscene", "1"}});
    auto controller = makeController({844, 390});
    controller->setAdOrientations(24);
    std::vector<int64_t> told;
    // Registered before presenting, because the orientation is announced while the presentation
    // runs.
    auto observer = GADNotificationCenter::sharedInstance()->addObserverForName(
        kGADPresenterOrientationChangeDidNotification, controller, nullptr,
        [&](const GADNotification& n) { told.push_back(n.userInfo.at("orientation").integerValue()); });
    present(controller);
    // Orientation 3 has the bit 1 << 3 = 8, one of the two in the ad's 24.
    EXPECT_EQ(controller->forcedAdOrientation(), 3);
    EXPECT_EQ(told, (std::vector<int64_t>{3}));
    EXPECT_EQ(controller->supportedInterfaceOrientations(), 2u) << "only the application's own orientation";
    auto root = controller->view();
    // The window is 390 x 844; turned a quarter, the bounds read 844 x 390 and still cover it.
    EXPECT_EQ(root->bounds().size, (CGSize{844, 390})) << "width and height swapped";
    const CGAffineTransform t = root->transform();
    // A rotation by 90 degrees has a = d = cos 90 = 0, b = sin 90 = 1 and c = -1. The comparison
    // is approximate because the cosine of a rounded pi / 2 isn't exactly 0.
    EXPECT_NEAR(t.a, 0, 1e-9);
    EXPECT_NEAR(t.b, 1, 1e-9);
    EXPECT_NEAR(t.c, -1, 1e-9);
    EXPECT_NEAR(t.d, 0, 1e-9);
    EXPECT_EQ(controller->adView()->frame().size, (CGSize{844, 390})) << "the ad fills the turned root view";
    // The observer's lambda refers to the local vector, so it has to go before the test returns.
    observer->remove();
}

TEST_F(FullScreenViewController, AdThatAllowsTheCurrentOrientationIsNotTurned) {
    setSettings({{"force_orientation_no_multiscene", "1"}});
    auto controller = makeController();
    // 6 contains the portrait bit 2 the phone is showing, so nothing is forced even though the
    // setting is on.
    controller->setAdOrientations(6);
    present(controller);
    EXPECT_EQ(controller->forcedAdOrientation(), 0);
    EXPECT_TRUE(CGAffineTransformIsIdentity(controller->view()->transform()));
    EXPECT_EQ(controller->view()->frame(), (CGRect{{0, 0}, {390, 844}}));
}

TEST_F(FullScreenViewController, CloseButtonDismissesThroughThePresenter) {
    auto controller = makeController();
    present(controller);
    EXPECT_EQ(controller->view()->window(), window_);
    EXPECT_TRUE(controller->prefersStatusBarHidden());
    // Drops the notices of the presentation, leaving only those of the close in the lists below.
    clearRecords();
    tap(controller->closeButton());
    settle();
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
    // The exact list checks order and number at once: the intermission ends a single time, "will"
    // before "did".
    EXPECT_EQ(intermissionNotices(application()),
              (Names{"com.zivire.mt.intermission.end.will", "com.zivire.mt.intermission.end.did"}));
}

// The dismissal goes through UIKit's own call on the root controller and bypasses
// GADDismissPresenter. The controller has to notice its disappearance and finish the same
// bookkeeping, or the intermission would stay active.
TEST_F(FullScreenViewController, ApplicationDismissingTheControllerStillEndsTheIntermission) {
    auto controller = makeController();
    present(controller);
    clearRecords();
    window_->rootViewController()->dismissViewControllerAnimated(true);
    settle();
    // Exactly one, so the dismissal isn't announced twice when it comes from outside.
    EXPECT_EQ(std::count(announcements.begin(), announcements.end(), "com.zivire.mt.presenter.dismiss.did"), 1);
    EXPECT_EQ(intermissionNotices(application()),
              (Names{"com.zivire.mt.intermission.end.will", "com.zivire.mt.intermission.end.did"}));
}

TEST_F(FullScreenViewController, CloseButtonFadesInWithItsAnimation) {
    auto controller = makeController();
    controller->setCloseButtonAnimation(UIViewAnimationOptionTransitionCrossDissolve, 1.5);
    // present() isn't used here because it settles, and the hidden state before the appearance
    // would be missed.
    GADPresentWithPresenter(controller, window_->rootViewController(), nullptr, nullptr);
    EXPECT_EQ(controller->closeButton()->alpha(), 0) << "hidden until the controller has appeared";
    settle();
    // The view's alpha takes its final value as soon as the fade starts, while the layer's
    // animation still runs: settle() moves the clock by 0.5 s, less than the 1.5 s the fade lasts.
    EXPECT_EQ(controller->closeButton()->alpha(), 1);
    EXPECT_NE(controller->closeButton()->layer()->animationForKey("transition"), nullptr);

    auto plain = makeController();
    // Called by hand on a controller that was never presented; without an animation the button
    // doesn't wait for the appearance to end.
    plain->viewWillAppear(false);
    EXPECT_EQ(plain->closeButton()->alpha(), 1) << "no animation: shown at once";
}

TEST_F(FullScreenViewController, HomeIndicatorPreference) {
    auto controller = makeController();
    EXPECT_FALSE(controller->prefersHomeIndicatorAutoHidden());
    controller->setPreferHomeIndicatorHidden(true);
    EXPECT_TRUE(controller->prefersHomeIndicatorAutoHidden());
}

// Coming back to the foreground dismisses the ad unless it was away for no longer than its limit:
// with 30 s, 10 s away keeps it and 31 s doesn't. A limit of 0 gives no such grace, and neither
// does a return without a recorded departure. An alert on top keeps the ad in place, even with a
// limit of 0.
TEST_F(FullScreenViewController, ForegroundRule) {
    struct Case {
        const char* name;
        double maxBackground;
        bool resigned;
        double away;
        bool alert;
        bool dismiss;
    };
    const Case cases[] = {
        {"no limit", 0, true, 1, false, true},
        {"never resigned", 30, false, 0, false, true},
        {"back within the limit", 30, true, 10, false, false},
        {"back after the limit", 30, true, 31, false, true},
        {"showing an alert", 0, false, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = makeController();
        controller->setMaxBackgroundTimeIntervalWithoutDismissing(c.maxBackground);
        if (c.alert) {
            present(controller);
            // Presented without animation, so pumping the queue is enough and the clock needn't
            // move.
            controller->presentViewController(std::make_shared<UIAlertController>("t", "m", UIAlertControllerStyle::Alert), false);
            pump();
        }
        // Notes the moment of leaving; the advance of the clock that follows is then the time
        // spent away.
        if (c.resigned) controller->updateBackgroundTimeIntervalSinceBoot();
        clock_->advance(c.away);
        EXPECT_EQ(controller->shouldDismissOnApplicationEnteringForeground(), c.dismiss);
        if (c.alert) {
            // Dismissing a controller that presents another removes the one on top, so this takes
            // away the alert. The ad goes next, which leaves the root controller free for the
            // following case.
            controller->dismissViewControllerAnimated(false);
            pump();
            GADDismissPresenter(controller);
            settle();
        }
    }
}

// When the creative asks for its own close button, the SDK's image disappears. The button stays
// usable only in the case where both the setting and the button's own flag allow an invisible one.
// When custom close is blocked, the button keeps image and function, and one notice tells of the
// refusal.
TEST_F(FullScreenViewController, CustomCloseFromTheCreative) {
    struct Case {
        const char* name;
        bool blocked;
        const char* invisibleSetting;
        bool enabledOnCustomClose;
        bool imageShown;
        bool enabled;
        int blockedNotices;
    };
    const Case cases[] = {
        {"custom close", false, "0", false, false, false, 0},
        {"custom close, invisible button allowed", false, "1", true, false, true, 0},
        {"custom close blocked", true, "0", false, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSettings({{"close_button_invis", c.invisibleSetting}});
        auto button = GADCloseButton::make(nullptr);
        button->setEnabledOnCustomClose(c.enabledOnCustomClose);
        auto source = std::make_shared<Object>();
        // Tied to one source object; the action below is posted with that same object, and so is
        // the notice that answers it.
        auto monitor = GADCustomCloseActionMonitor::make(button, source, c.blocked);
        int notices = 0;
        auto observer = GADNotificationCenter::sharedInstance()->addObserverForName(
            kGADCustomCloseBlockedNotification, source, nullptr, [&](const GADNotification&) { ++notices; });
        GADPostNotification(kGADCustomCloseActionNotification, source,
                            Value::Dictionary{{"parameters", Value::dictionary({{"custom_close", "1"}})}});
        EXPECT_EQ(button->imageForState(UIControlStateNormal) != nullptr, c.imageShown);
        EXPECT_EQ(button->isEnabled(), c.enabled);
        // Follows the enabled state, so a button that can't be used isn't offered to assistive
        // technology either.
        EXPECT_EQ(button->isAccessibilityElement(), c.enabled);
        EXPECT_EQ(notices, c.blockedNotices);
        observer->remove();
    }
}

// The content is 844 points high, so a window of 600 would cut off 844 - 600 = 244. That is over
// the limit of 100 and closes the ad; with -1 nothing is measured and the ad stays.
TEST_F(FullScreenViewController, WindowResizeDismissesOnlyWithCropLimits) {
    struct Case {
        const char* name;
        double maxCroppedHeight;
        bool dismissed;
    };
    for (const Case& c : {Case{"no crop limits", -1, false}, Case{"crop limit exceeded", 100, true}}) {
        SCOPED_TRACE(c.name);
        adstest::SDKConsole console;
        auto controller = makeController();
        // Set before presenting, which still succeeds because 844 points of content fit the
        // 844-point window exactly.
        controller->setMaxCroppedSize(-1, c.maxCroppedHeight);
        present(controller);
        // Only the controller is told of the new size; the window itself keeps its own.
        controller->viewWillTransitionToSize({390, 600});
        settle();
        EXPECT_EQ(window_->rootViewController()->presentedViewController() == nullptr, c.dismissed);
        EXPECT_EQ(console.contains("<Zivire> Window size has changed and is too small for the full screen ad. Ad should close."),
                  c.dismissed);
        // The ad that survived has to go before the next round presents from the same root
        // controller.
        if (!c.dismissed) {
            GADDismissPresenter(controller);
            settle();
        }
    }
}

TEST_F(FullScreenViewController, ThePresentationStyleIsTheSettingsOne) {
    EXPECT_EQ(makeController()->modalPresentationStyle(), UIModalPresentationStyle::FullScreen);
    // Each controller takes the style when it is made, so the setting has to come before the
    // second one. UIKit numbers OverFullScreen as 5.
    setSettings({{"ad_view_controller_presentation_style", Value(5)}});
    EXPECT_EQ(makeController()->modalPresentationStyle(), UIModalPresentationStyle::OverFullScreen);
}

TEST_F(FullScreenViewController, StatusBarIsHiddenWhileTheAdIsShown) {
    auto controller = makeController();
    present(controller);
    EXPECT_TRUE(window_->windowScene()->isStatusBarHidden());
    // Counts this one message instead of expecting an empty list, so an unrelated error event
    // doesn't fail the test.
    EXPECT_EQ(std::count(errorEvents.begin(), errorEvents.end(), "Status bar was not hidden for full screen ad."), 0);
}

// Before the first appearance the supported mask is what ad and application share: 30 & 24 = 24
// and 18 & 16 = 16. If they share nothing (2 & 24 = 0), it stays at 30 rather than becoming empty,
// though the ad's wish is still stored. With split screen the call changes nothing, not even the
// stored mask.
TEST_F(FullScreenViewController, AdOrientationsBeforeTheFirstAppearance) {
    struct Case {
        const char* name;
        UIInterfaceOrientationMask application;
        UIInterfaceOrientationMask ad;
        const char* splitScreen;
        UIInterfaceOrientationMask supported;
        UIInterfaceOrientationMask stored;
    };
    const Case cases[] = {
        {"application allows the ad's", 30, 24, "0", 24, 24},
        {"one shared side", 2 | 16, 16, "0", 16, 16},
        {"nothing shared: left as it was", 2, 24, "0", 30, 24},
        {"split screen: ignored", 30, 24, "1", 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplication::sharedApplication()->setDelegate(std::make_shared<OrientationDelegate>(c.application));
        setSettings({{"application_supports_split_screen", c.splitScreen}});
        // Made directly, because makeController() would already have set a mask and this test is
        // about the first one.
        auto controller = GADFullScreenAdViewController::make(std::make_shared<SizedAdView>(CGSize{390, 844}), nullptr);
        controller->setAdOrientations(c.ad);
        EXPECT_EQ(controller->supportedInterfaceOrientations(), c.supported);
        EXPECT_EQ(controller->adOrientations(), c.stored);
    }
}

// With the setting off, the ad's own flag decides and the masks don't count. With it on, an ad
// that wants to rotate also needs an orientation shared with the application: 24 & 30 = 24 allows
// it, 24 & 2 = 0 doesn't.
TEST_F(FullScreenViewController, Autorotation) {
    struct Case {
        const char* name;
        const char* disableSetting;
        UIInterfaceOrientationMask application;
        bool adAutoRotates;
        bool expected;
    };
    const Case cases[] = {
        {"the ad's own wish", "0", 2, false, false},
        {"rotating ad", "0", 2, true, true},
        {"setting on, orientation supported", "1", 30, true, true},
        {"setting on, orientation not supported", "1", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplication::sharedApplication()->setDelegate(std::make_shared<OrientationDelegate>(c.application));
        setSettings({{"disable_autorotate_orientation_not_supported", c.disableSetting}});
        auto controller = makeController();
        controller->setAdOrientations(24);
        controller->setShouldAdAutoRotate(c.adAutoRotates);
        EXPECT_EQ(controller->shouldAutorotate(), c.expected);
    }
}

TEST_F(FullScreenViewController, AdPresenterPresentsFromTheAdsControllerSource) {
    auto controller = makeController();
    auto adPresenter = std::make_shared<GADAdPresenter>(controller);
    // Without an ad there is no controller to present from, so the call ends in an error event and
    // puts nothing on screen.
    adPresenter->present();
    EXPECT_EQ(errorEvents, (Names{"Attempting to present from a GADAdPresenter with no ad. Ad presenter : GADAdPresenter"}));

    auto ad = std::make_shared<GADFullScreenAdContent>(GADEventContext::make(GADEventContext::rootContext(), "ad"), 4,
                                                       adPresenter);
    adPresenter->setAd(ad);
    // present() takes no argument, so the controller it presents from has to be handed to the ad's
    // provider first.
    ad->rootViewControllerProvider()->updateViewController(window_->rootViewController());
    EXPECT_TRUE(adPresenter->canPresentFromViewController(window_->rootViewController(), nullptr));
    adPresenter->present();
    // Read before settle(): the format, 4, counts as active as soon as the presentation begins,
    // not when its animation ends.
    EXPECT_EQ(GADIntermission::sharedInstance()->activeAdFormats(), (std::set<int64_t>{4}));
    settle();
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), controller);
}

// A caller that waits for its completion must get it even when nothing can be presented or
// dismissed. The three calls lack a root controller, lack a controller, and name one that isn't
// presented; the last is no error, hence three completions but two events.
TEST_F(FullScreenViewController, InvalidPresentationCallsStillComplete) {
    int completions = 0;
    GADPresentViewController(UIViewController::make(), nullptr, [&] { ++completions; });
    GADDismissViewController(nullptr, [&] { ++completions; });
    GADDismissViewController(UIViewController::make(), [&] { ++completions; });
    EXPECT_EQ(completions, 0) << "completions not called by UIKit come later, on the main queue";
    // Nothing has run up to here; the completions are waiting on the main queue, so a caller is
    // never called back from inside its own call.
    pump();
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(errorEvents, (Names{"Invalid call. Root view controller:(null), View controller: UIViewController",
                                  "Invalid call. View controller is nil."}));
}

// Values may come as numbers or as text: 12 and "20.5" both count. Anything missing, of the wrong
// kind or out of range is passed over without disturbing the other entries.
TEST_F(FullScreenViewController, AdConfiguration) {
    auto configured = makeController();
    GADApplyFullScreenAdConfiguration(
        *configured, {{"close_button_animation_style", 5242880}, {"close_button_animation_duration", "0.75"},
                      {"prefer_home_indicator_hidden", true}, {"max_background_time_without_dismissing", 12},
                      {"orientation", "landscape"}, {"max_cropped_width", 10}, {"max_cropped_height", "20.5"},
                      {"should_auto_rotate", false}, {"cropped_size_use_frame", "1"}, {"close_button_position", 5},
                      {"full_screen_transition_style", 2}});
    EXPECT_EQ(configured->closeButtonAnimationStyle(), 5242880u);
    EXPECT_EQ(configured->closeButtonAnimationDuration(), 0.75);
    EXPECT_TRUE(configured->prefersHomeIndicatorAutoHidden());
    EXPECT_EQ(configured->maxBackgroundTimeIntervalWithoutDismissing(), 12);
    EXPECT_EQ(configured->adOrientations(), 24u);
    EXPECT_EQ(configured->maxCroppedWidth(), 10);
    EXPECT_EQ(configured->maxCroppedHeight(), 20.5);
    EXPECT_FALSE(configured->shouldAdAutoRotate());
    EXPECT_TRUE(configured->useAdViewFrameForContentSizePriorToPresentation());
    EXPECT_EQ(configured->closeButton()->preferredPosition(), 5);
    EXPECT_EQ(configured->modalTransitionStyle(), UIModalTransitionStyle::CrossDissolve);

    // Missing and malformed values leave the defaults.
    struct Case {
        const char* name;
        Value::Dictionary configuration;
    };
    const Case cases[] = {
        {"empty", {}},
        {"wrong kinds",
         {{"prefer_home_indicator_hidden", Value::array({})}, {"max_background_time_without_dismissing", "soon"},
          {"orientation", 24}, {"max_cropped_width", Value::dictionary({})}, {"close_button_position", Value::array({3})},
          {"full_screen_transition_style", 9}, {"close_button_animation_duration", 3}}},
        {"out of range", {{"orientation", "sideways"}, {"close_button_animation_style", -3}, {"full_screen_transition_style", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // makeController() would set the mask to 30 itself and so hide whether applying the
        // configuration arrives at it.
        auto controller = GADFullScreenAdViewController::make(std::make_shared<SizedAdView>(CGSize{390, 844}), nullptr);
        GADApplyFullScreenAdConfiguration(*controller, c.configuration);
        EXPECT_EQ(controller->closeButtonAnimationStyle(), 0u);
        EXPECT_EQ(controller->closeButtonAnimationDuration(), 0);
        EXPECT_FALSE(controller->prefersHomeIndicatorAutoHidden());
        EXPECT_EQ(controller->maxBackgroundTimeIntervalWithoutDismissing(), 0);
        // "sideways" parses to 0, yet the result is 30, so a bad orientation can't leave the ad
        // without any.
        EXPECT_EQ(controller->adOrientations(), 30u);
        EXPECT_EQ(controller->maxCroppedWidth(), -1);
        EXPECT_EQ(controller->maxCroppedHeight(), -1);
        EXPECT_TRUE(controller->shouldAdAutoRotate());
        EXPECT_EQ(controller->closeButton()->preferredPosition(), 2);
        EXPECT_EQ(controller->modalTransitionStyle(), UIModalTransitionStyle::CoverVertical);
    }
}

// The button's position has two sources, and an empty configuration must leave the setting's 4
// alone instead of putting back the default 2.
TEST_F(FullScreenViewController, WithoutAPositionTheCloseButtonTakesTheSettingsOne) {
    setSettings({{"close_button_position", Value(4)}});
    auto controller = GADFullScreenAdViewController::make(std::make_shared<SizedAdView>(CGSize{390, 844}), nullptr);
    GADApplyFullScreenAdConfiguration(*controller, {});
    EXPECT_EQ(controller->closeButton()->preferredPosition(), 4);
}

TEST_F(FullScreenViewController, RotationsAreToldOncePerNewOrientation) {
    auto controller = makeController();
    std::vector<int64_t> told;
    auto observer = GADNotificationCenter::sharedInstance()->addObserverForName(
        kGADPresenterOrientationChangeDidNotification, controller, nullptr,
        [&](const GADNotification& n) { told.push_back(n.userInfo.at("orientation").integerValue()); });
    // The observer is already listening, so the expected list also shows that presenting in the
    // phone's current orientation announces nothing.
    present(controller);
    auto scene = window_->windowScene();
    scene->setInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft);
    scene->setInterfaceOrientation(UIInterfaceOrientation::Portrait);
    // The same portrait size again, with no turn of the scene: the list must not gain a third
    // entry.
    controller->viewWillTransitionToSize({390, 844});
    // UIKit numbers landscape left as 4 and portrait as 1.
    EXPECT_EQ(told, (std::vector<int64_t>{4, 1})) << "a size change without a new orientation is not told";
    observer->remove();
}

TEST_F(FullScreenViewController, TheCreativeFillsTheScreen) {
    // The content is smaller than the 390 x 844 screen, so red at the far corner can come only
    // from a stretched ad view.
    auto controller = makeController({320, 480});
    controller->adView()->setBackgroundColor(UIColor{1, 0, 0, 1});
    present(controller);
    window_->layoutIfNeeded();
    // At scale 1 a point is a pixel, which makes (389, 843) the last one of the screen.
    auto image = CALayerRenderInImage(*window_->layer(), 1);
    ASSERT_NE(image, nullptr);
    auto pixel = [&](int x, int y) {
        // Rows follow one another with four bytes to a pixel: with a width of 390, the pixel (200,
        // 400) starts at byte (400 * 390 + 200) * 4 = 624800.
        const uint8_t* p = &image->rgba()[(static_cast<size_t>(y) * image->width() + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(200, 400), (std::vector<int>{255, 0, 0, 255})) << "the creative fills the screen";
    EXPECT_EQ(pixel(389, 843), (std::vector<int>{255, 0, 0, 255})) << "to its last corner";
}

// What a person sees of the full-screen controller: black where the creative draws nothing; the
// close button's default image, a white cross on a dark disc 24 points across, in the middle of
// its 52-point square at the top left of the safe area, over the creative; with a cross-dissolve of
// 1.5 s the button fades in over that time, half seen halfway.
TEST_F(FullScreenViewController, ThePersonSeesTheCloseCrossFadeInAtTheTopLeftOverTheCreative) {
    auto controller = makeController();
    controller->setCloseButtonAnimation(UIViewAnimationOptionTransitionCrossDissolve, 1.5);
    GADPresentWithPresenter(controller, window_->rootViewController(), nullptr, nullptr);
    auto button = controller->closeButton();
    // The fade starts when the presentation has ended.
    for (int i = 0; i < 40 && !button->layer()->animationForKey("transition"); ++i) {
        // Small steps fix the start of the fade to within 0.025 s, which a single settle() of 0.5
        // s would not. Forty of them make 1 s at most, well over the 0.35 s of the transition, so
        // a fade that never starts ends the loop and fails the assertion after it.
        pump();
        clock_->advance(0.025);
    }
    ASSERT_NE(button->layer()->animationForKey("transition"), nullptr);
    pump();
    window_->layoutIfNeeded();
    const UIEdgeInsets safe = window_->safeAreaInsets();
    ASSERT_GT(safe.top, 0) << "a phone whose top edge is not safe";
    // Converting to no view gives window coordinates, which can be compared with the window's safe
    // area.
    EXPECT_EQ(button->convertRectToView(button->bounds(), nullptr), (CGRect{{safe.left, safe.top}, {52, 52}}));

    WindowCanvas canvas;
    auto rgb = [](CGPixel seen) { return std::vector<int>{seen.red, seen.green, seen.blue}; };
    // At points of the button's square: the cross's middle, the disc above it, a corner outside
    // the image.
    auto at = [&](double x, double y) {
        // The canvas is painted at scale 2, so points are doubled to find the pixel.
        return rgb(canvas.snapshot()->pixel(size_t((safe.left + x) * 2), size_t((safe.top + y) * 2)));
    };
    // The disc is 24 points across around (26, 26) and so spans 14 to 38 both ways. (26, 18) lies
    // within it above the middle, and (4, 4) is in the button's square but outside the image.
    const CGPoint cross{26, 26}, disc{26, 18}, corner{4, 4};

    ASSERT_TRUE(canvas.paint(*window_, 2));
    EXPECT_EQ(rgb(canvas.snapshot()->pixel(400, 800)), (std::vector<int>{0, 0, 0})) << "the controller is black";
    // The creative draws nothing yet and the background is black, so any trace of the white cross
    // would show here.
    EXPECT_EQ(at(cross.x, cross.y), (std::vector<int>{0, 0, 0})) << "not seen when the fade begins";

    // Blue behind the button separates the parts: the creative has no red, so red at the cross
    // comes from the white alone, while blue stays full under any share of white.
    controller->adView()->setBackgroundColor(UIColor{0, 0, 1, 1});
    clock_->advance(0.75);
    pump();
    ASSERT_TRUE(canvas.paint(*window_, 2));
    // 0.75 of 1.5 s is half the fade, so red should be about 255 / 2 = 128. Starting up to 0.025 s
    // early shifts that by some 4 levels, which the tolerance of 10 covers.
    const std::vector<int> half = at(cross.x, cross.y);
    // The fade began within the last step of the clock before it was seen.
    EXPECT_NEAR(half[0], 128, 10) << "half seen halfway";
    EXPECT_EQ(half[2], 255);

    // 0.75 + 0.8 = 1.55 s, just past the end of the fade.
    clock_->advance(0.8);
    pump();
    ASSERT_TRUE(canvas.paint(*window_, 2));
    EXPECT_EQ(at(cross.x, cross.y), (std::vector<int>{255, 255, 255})) << "the white cross";
    const std::vector<int> dark = at(disc.x, disc.y);
    EXPECT_EQ(dark[0], 0);
    // 105 of 255 leaves about 41 % of the blue, so the disc is a dark layer the creative shows
    // through, not solid black.
    EXPECT_NEAR(dark[2], 105, 2) << "the disc darkens the creative";
    EXPECT_EQ(at(corner.x, corner.y), (std::vector<int>{0, 0, 255})) << "the creative around the image";
}

}  // namespace
