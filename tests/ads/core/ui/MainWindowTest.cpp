// Finding the main window, the controller to present from, the allowed orientations and the
// status bar.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ErrorReports.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindow.h"
#include "platform/ui/kit/UIAlertController.h"

namespace {

using namespace platform;
using adstest::AdsUITest;

// Drives the functions of GADMainWindow.h against windows, scenes and an application delegate that
// each test builds for itself. TestDelegate supplies the fallback window and the orientation
// answer, and notes which window it was asked about. The scene-based lookup takes two tests:
// ScenesRankByActivation starts SceneBasedLookupChild in a new process for each case, and the
// environment variable named here both lets the child run and tells it which case to set up.
// Without the variable the child skips itself.
constexpr const char* kSceneCaseVariable = "ADS_UI_TESTS_SCENE_MAIN_WINDOW";
// The child counts reports by this text, so the single report expected in the inactive-key case
// depends on it matching the wording that GADMainWindow reports.
constexpr const char* kDifferentWindowMessage = "GADMainWindow found a different window than keyWindow when using scenes.";

class TestDelegate : public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }
    // Plays the part of the optional-method check: while it returns false the delegate counts as
    // having no opinion, and orientations_ must not influence the result.
    bool respondsToSupportedInterfaceOrientationsForWindow() const override { return answersOrientations_; }
    UIInterfaceOrientationMask supportedInterfaceOrientationsForWindow(UIApplication&, UIWindow* window) override {
        askedFor_ = window;
        return orientations_;
    }

    std::shared_ptr<UIWindow> window_;
    bool answersOrientations_ = false;
    UIInterfaceOrientationMask orientations_ = 0;
    // Compared by address and not dereferenced, so it does not need to keep the window alive.
    UIWindow* askedFor_ = nullptr;
};

class MainWindow : public AdsUITest {};

TEST_F(MainWindow, IsTheKeyWindowElseTheDelegatesWindow) {
    EXPECT_EQ(GADMainWindow(), nullptr);

    auto delegate = std::make_shared<TestDelegate>();
    delegate->window_ = std::make_shared<UIWindow>();
    UIApplication::sharedApplication()->setDelegate(delegate);
    EXPECT_EQ(GADMainWindow(), delegate->window_) << "no key window yet";

    auto first = makeWindow(makeScene());
    auto second = makeWindow(makeScene());
    // The window made last is the key one at this point. Moving key status back to `first` below
    // shows that the result follows the key window and not the order of creation.
    EXPECT_EQ(GADMainWindow(), second);
    first->makeKeyWindow();
    EXPECT_EQ(GADMainWindow(), first);
}

// Runs only as the process that ScenesRankByActivation starts: the scene-based lookup is read
// once per process.
TEST_F(MainWindow, SceneBasedLookupChild) {
    const char* which = std::getenv(kSceneCaseVariable);
    if (!which) GTEST_SKIP() << "runs only as a fresh process";
    // The setting has to be in place before the first GADMainWindow call of the process; set
    // later, it would come after the lookup had been chosen.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"scene_main_window", Value(true)}});
    adstest::ErrorReports reports;
    auto delegate = std::make_shared<TestDelegate>();
    delegate->window_ = std::make_shared<UIWindow>();
    UIApplication::sharedApplication()->setDelegate(delegate);

    // One scene for each lower rank and two for the highest, so activation alone cannot pick a
    // window: in the active-key case the key window decides between the two active scenes.
    auto background = makeWindow(makeScene(UISceneActivationState::Background));
    auto inactive = makeWindow(makeScene(UISceneActivationState::ForegroundInactive));
    auto active = makeWindow(makeScene(UISceneActivationState::ForegroundActive));
    auto alsoActive = makeWindow(makeScene(UISceneActivationState::ForegroundActive), false);

    if (std::string(which) == "active-key") {
        active->makeKeyWindow();
        EXPECT_EQ(GADMainWindow(), active);
        // The scene-based answer and the application's key window agree here, so there is nothing
        // to report.
        EXPECT_EQ(reports.count(kDifferentWindowMessage), 0u);
    } else {
        // The key window sits in a less active scene: the most active scene has no key window.
        inactive->makeKeyWindow();
        // The search does not go on to the less active scene that holds the key window; it falls
        // back to the delegate's window. That differs from the key window, hence exactly one
        // report.
        EXPECT_EQ(GADMainWindow(), delegate->window_);
        EXPECT_EQ(reports.count(kDifferentWindowMessage), 1u);
    }
}

TEST(MainWindowScenes, ScenesRankByActivation) {
    for (const char* which : {"active-key", "inactive-key"}) {
        SCOPED_TRACE(which);
        std::string output;
        // The child is addressed by its name as a string, so renaming that test means changing
        // this too. Its output is streamed into the failure message, since its own expectations
        // fail in another process.
        EXPECT_TRUE(adstest::runTestInFreshProcess("MainWindow.SceneBasedLookupChild", kSceneCaseVariable, which, output))
            << output;
    }
}

TEST_F(MainWindow, TopControllerFollowsPresentationsAndRefusesAlerts) {
    auto window = makeWindow(makeScene());
    auto root = window->rootViewController();
    EXPECT_EQ(GADTopPresentedViewController(root), root);
    // A null window stands for the main window, which is the one just made.
    EXPECT_EQ(GADTopViewControllerOfMainWindow(nullptr), root);
    EXPECT_EQ(GADTopViewControllerForPresentation(root), root);

    auto presented = UIViewController::make();
    root->presentViewController(presented, false);
    // The chain is built one level at a time, with pump() run before the next level relies on the
    // one below it.
    pump();
    auto top = UIViewController::make();
    presented->presentViewController(top, false);
    pump();
    EXPECT_EQ(GADTopPresentedViewController(root), top);
    EXPECT_EQ(GADTopViewControllerOfMainWindow(window), top);
    EXPECT_EQ(GADTopViewControllerForPresentation(root), top);
    // `top` is two presentations away from the root controller, yet still resolves to the window
    // that shows the root.
    EXPECT_EQ(GADWindowOfViewController(top), window);

    auto alert = std::make_shared<UIAlertController>("Title", "Message");
    top->presentViewController(alert, false);
    pump();
    EXPECT_EQ(GADTopPresentedViewController(root), alert);
    // The alert is the end of the chain, but nothing may be presented from it. The answer is null,
    // not a step back to `top`, so a caller has to handle having no controller at all.
    EXPECT_EQ(GADTopViewControllerForPresentation(root), nullptr);
}

TEST_F(MainWindow, ControllerOutsideAnyWindowGivesWayToTheMainWindow) {
    auto window = makeWindow(makeScene());
    auto detached = UIViewController::make();
    EXPECT_EQ(GADWindowOfViewController(detached), nullptr);
    // Checked right after the window query, because loading the view just to look for its window
    // would be a side effect on a controller that is not shown.
    EXPECT_FALSE(detached->isViewLoaded()) << "asking must not load the view";
    EXPECT_EQ(GADTopViewControllerForPresentation(detached), window->rootViewController());
    EXPECT_EQ(GADTopViewControllerForPresentation(nullptr), window->rootViewController());
}

TEST_F(MainWindow, SupportedOrientationsPreferTheDelegatesNonZeroAnswer) {
    auto window = makeWindow(makeScene());
    auto delegate = std::make_shared<TestDelegate>();
    UIApplication::sharedApplication()->setDelegate(delegate);
    struct Case {
        bool answers;
        UIInterfaceOrientationMask answer;
        bool splitScreen;
        UIInterfaceOrientationMask expected;
    };
    // The first row gives no answer and expects the default. The other two expect the delegate's
    // mask back unchanged, the last one with split screen switched on.
    const Case cases[] = {
        // Without an answer the phone's default: all but upside down.
        {false, 0, false, UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape},
        {true, UIInterfaceOrientationMaskLandscape, false, UIInterfaceOrientationMaskLandscape},
        {true, UIInterfaceOrientationMaskPortrait, true, UIInterfaceOrientationMaskPortrait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        delegate->answersOrientations_ = c.answers;
        delegate->orientations_ = c.answer;
        // Cleared for each row, so that a pointer left by an earlier row cannot satisfy the check
        // below.
        delegate->askedFor_ = nullptr;
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"application_supports_split_screen", Value(c.splitScreen)}});
        EXPECT_EQ(GADSupportedInterfaceOrientationsOfMainWindow(), c.expected);
        if (c.answers) EXPECT_EQ(delegate->askedFor_, window.get());
    }
    // The last row left split screen on; it is switched off so that the mask checks below rest on
    // the delegate's answer alone.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"application_supports_split_screen", Value(false)}});
    delegate->answersOrientations_ = true;
    delegate->orientations_ = UIInterfaceOrientationMaskLandscapeLeft;
    // An overlap is enough: the delegate allows just LandscapeLeft, which is one of the two bits
    // of Landscape, while Portrait shares no bit with it.
    EXPECT_TRUE(GADMainWindowSupportsOrientationMask(UIInterfaceOrientationMaskLandscape));
    EXPECT_FALSE(GADMainWindowSupportsOrientationMask(UIInterfaceOrientationMaskPortrait));
}

class HidingController : public UIViewController {
public:
    bool prefersStatusBarHidden() const override { return true; }
};

TEST_F(MainWindow, StatusBarIsHiddenAsTheWindowSceneTells) {
    auto window = makeWindow(makeScene());
    auto view = UIView::make(CGRect{{0, 0}, {10, 10}});
    window->addSubview(view);
    EXPECT_FALSE(GADIsStatusBarHidden(view));
    // The view and its window stay the same; swapping the root controller for one that prefers a
    // hidden status bar is what flips the answer.
    window->setRootViewController(std::make_shared<HidingController>());
    pump();
    EXPECT_TRUE(GADIsStatusBarHidden(view));
    EXPECT_FALSE(GADIsStatusBarHidden(UIView::make())) << "a view in no window";
}

}  // namespace
