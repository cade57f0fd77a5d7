/*
 * Checks which notifications scenes, the application and windows post, in what order and with
 * which sender, along with background tasks, URL opening and device settings. The fixture observes
 * the scene and application notices and appends name and sender to two parallel lists. Tests then
 * change a scene's state and compare the lists with the full expected sequence, so an extra notice
 * fails as much as a missing one. Key-window notices have observers of their own in the test that
 * needs them.
 */
#include <string>
#include <vector>

#include "InfoPlistScope.h"
#include "UITestSupport.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform::testing {
namespace {

class Scenes : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        for (const char* name :
             {UISceneWillConnectNotification, UISceneDidActivateNotification, UISceneWillDeactivateNotification,
              UISceneWillEnterForegroundNotification, UISceneDidEnterBackgroundNotification,
              UISceneDidDisconnectNotification, UIApplicationDidBecomeActiveNotification,
              UIApplicationWillResignActiveNotification, UIApplicationWillEnterForegroundNotification,
              UIApplicationDidEnterBackgroundNotification}) {
            // A null sender means notices from any object are taken; the key-window test passes a
            // window there to narrow it. The block pushes to both lists, so entry i of one belongs
            // to entry i of the other unless a test clears only one.
            tokens_.push_back(NotificationCenter::defaultCenter()->addObserver(
                name, nullptr, nullptr, [this](const Notification& n) {
                    log_.push_back(n.name);
                    senders_.push_back({n.object, n.objectRef.get()});
                }));
        }
    }
    // Both pointers serve only for comparison and are never followed. The defaulted equality lets
    // whole vectors of senders be compared in one expectation.
    struct Sender {
        const void* identity;
        const void* attached;  // the object the poster attached, if any
        bool operator==(const Sender&) const = default;
    };
    std::vector<std::string> log_;
    std::vector<Sender> senders_;
    std::vector<NotificationCenter::ObserverToken> tokens_;
};

TEST_F(Scenes, ActivationStatesPostTheirNotificationsInOrder) {
    using S = UISceneActivationState;
    auto scene = UIWindowScene::make();
    struct Step {
        S target;
        std::vector<std::string> expected;
        UIApplicationState appState;
    };
    // The steps run on one scene and build on each other, so their order matters: going to the
    // foreground from the background posts the application's foreground notice, the launch
    // doesn't. The last step sets the state the scene already has and expects silence.
    const std::vector<Step> steps = {
        // A launching application is already inactive: no foreground notification of its own.
        {S::ForegroundActive,
         {"UISceneWillConnectNotification", "UISceneWillEnterForegroundNotification",
          "UISceneDidActivateNotification", "UIApplicationDidBecomeActiveNotification"},
         UIApplicationState::Active},
        {S::ForegroundInactive,
         {"UISceneWillDeactivateNotification", "UIApplicationWillResignActiveNotification"},
         UIApplicationState::Inactive},
        {S::Background, {"UISceneDidEnterBackgroundNotification", "UIApplicationDidEnterBackgroundNotification"},
         UIApplicationState::Background},
        {S::ForegroundActive,
         {"UISceneWillEnterForegroundNotification", "UIApplicationWillEnterForegroundNotification",
          "UISceneDidActivateNotification", "UIApplicationDidBecomeActiveNotification"},
         UIApplicationState::Active},
        // Straight from active to background passes through inactive.
        {S::Background,
         {"UISceneWillDeactivateNotification", "UIApplicationWillResignActiveNotification",
          "UISceneDidEnterBackgroundNotification", "UIApplicationDidEnterBackgroundNotification"},
         UIApplicationState::Background},
        {S::Background, {}, UIApplicationState::Background},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        // Clearing per step keeps each expectation to what that single change posted. The connect
        // notice shows up in the first step, so it goes out with the first state change.
        log_.clear();
        scene->setActivationState(steps[i].target);
        EXPECT_EQ(log_, steps[i].expected);
        EXPECT_EQ(scene->activationState(), steps[i].target);
        EXPECT_EQ(UIApplication::sharedApplication()->applicationState(), steps[i].appState);
    }
    log_.clear();
    // The scene is already in the background here, so only the disconnect notice is left to post;
    // from the active state the whole way down comes first, as a later test shows.
    scene->disconnect();
    EXPECT_EQ(log_, std::vector<std::string>{"UISceneDidDisconnectNotification"});
    EXPECT_TRUE(UIApplication::sharedApplication()->connectedScenes().empty());
}

TEST_F(Scenes, ApplicationStaysActiveWhileAnySceneIs) {
    using S = UISceneActivationState;
    auto a = UIWindowScene::make(), b = UIWindowScene::make();
    a->setActivationState(S::ForegroundActive);
    b->setActivationState(S::ForegroundActive);
    log_.clear();
    // Only the scene's own two notices are expected: with b still active the application neither
    // resigns nor enters the background. Both scenes stay connected, as going to the background
    // doesn't disconnect.
    a->setActivationState(S::Background);
    EXPECT_EQ(log_, (std::vector<std::string>{"UISceneWillDeactivateNotification", "UISceneDidEnterBackgroundNotification"}));
    EXPECT_EQ(UIApplication::sharedApplication()->applicationState(), UIApplicationState::Active);
    EXPECT_EQ(UIApplication::sharedApplication()->connectedScenes().size(), 2u);
}

TEST_F(Scenes, BackgroundTasksExpireOnTheClock) {
    auto scene = UIWindowScene::make();
    scene->setActivationState(UISceneActivationState::ForegroundActive);
    auto app = UIApplication::sharedApplication();
    int expired = 0;
    // The expiry blocks add 1 and 100, so the final count of 1 proves that the kept task expired
    // once and the ended one not at all.
    const auto kept = app->beginBackgroundTask("upload", [&] { expired++; });
    const auto ended = app->beginBackgroundTask("short", [&] { expired += 100; });
    EXPECT_NE(kept, UIBackgroundTaskInvalid);
    EXPECT_NE(kept, ended);
    app->endBackgroundTask(ended);
    scene->setActivationState(UISceneActivationState::Background);
    // The countdown starts on entering the background. After 10 s there are 20 left, so the
    // allowance is 30 s, and 10 + 20.5 = 30.5 s is just past it.
    advance(10);
    EXPECT_NEAR(app->backgroundTimeRemaining(), 20, 1e-9);
    EXPECT_EQ(expired, 0);
    advance(20.5);
    EXPECT_EQ(expired, 1);
}

TEST_F(Scenes, OpenURLGoesThroughTheHandlerAndIsRecorded) {
    auto app = UIApplication::sharedApplication();
    std::vector<bool> results;
    // With no handler set, the web address is accepted and the custom scheme refused.
    app->openURL("https://example.org/a", {}, [&](bool ok) { results.push_back(ok); });
    app->openURL("whatsapp://send?phone=1", {}, [&](bool ok) { results.push_back(ok); });
    EXPECT_TRUE(results.empty());  // completions come on the next turn
    pump();
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    // From here on the handler decides instead, and it accepts only the custom scheme, which turns
    // both answers round. The scheme is also listed in the Info.plist, as iOS requires before
    // canOpenURL answers for it.
    app->setURLHandler([](const std::string& url) { return url.rfind("whatsapp:", 0) == 0; });
    InfoPlistScope info(R"({"LSApplicationQueriesSchemes": ["whatsapp"]})");
    EXPECT_TRUE(app->canOpenURL("whatsapp://x"));
    EXPECT_FALSE(app->canOpenURL("https://example.org"));
    // The refused URL is recorded too, and asking canOpenURL adds no entry, so the count stays at
    // two.
    ASSERT_EQ(app->openedURLs().size(), 2u);
    EXPECT_EQ(app->openedURLs()[1].url, "whatsapp://send?phone=1");
}

// Observers can reach the sender of a scene or application notice, not just compare it.
TEST_F(Scenes, NoticesCarryTheSceneOrTheApplicationItself) {
    auto scene = UIWindowScene::make();
    const Sender s{scene.get(), scene.get()};
    const Sender a{UIApplication::sharedApplication().get(), UIApplication::sharedApplication().get()};
    scene->setActivationState(UISceneActivationState::ForegroundActive);
    // Disconnecting an active scene first takes it through inactive and background with their
    // notices, and only then posts the disconnect. The senders alternate between scene and
    // application in step with the names.
    scene->disconnect();
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "UISceneWillConnectNotification", "UISceneWillEnterForegroundNotification",
                        "UISceneDidActivateNotification", "UIApplicationDidBecomeActiveNotification",
                        "UISceneWillDeactivateNotification", "UIApplicationWillResignActiveNotification",
                        "UISceneDidEnterBackgroundNotification", "UIApplicationDidEnterBackgroundNotification",
                        "UISceneDidDisconnectNotification"}));
    EXPECT_EQ(senders_, (std::vector<Sender>{s, s, s, a, s, a, s, a, s}));
}

// One key window at a time: the window that stops being key says so first, then the new one;
// each notice names its window, and by then the application's key window is the new one.
TEST_F(Scenes, KeyWindowChangesPostResignThenBecomeKey) {
    auto scene = UIWindowScene::make();
    scene->setActivationState(UISceneActivationState::ForegroundActive);
    auto first = UIWindow::makeWithWindowScene(scene);
    auto second = UIWindow::makeWithWindowScene(scene);
    // Holds, beside name and senders, the key window as the application reports it while the
    // notice is being delivered. That is what shows the new window already in place when the old
    // one's resign notice arrives.
    struct Notice {
        std::string name;
        const void* window;
        const void* attached;
        const void* keyWindow;
        bool operator==(const Notice&) const = default;
    };
    std::vector<Notice> notices;
    std::vector<std::string> fromSecond;
    // Declared after the lists the blocks write to, so the tokens are destroyed before them.
    std::vector<NotificationCenter::ObserverToken> tokens;
    for (const char* name : {"UIWindowDidBecomeKeyNotification", "UIWindowDidResignKeyNotification"}) {
        tokens.push_back(NotificationCenter::defaultCenter()->addObserver(name, nullptr, nullptr, [&](const Notification& n) {
            notices.push_back({n.name, n.object, n.objectRef.get(), UIApplication::sharedApplication()->keyWindow().get()});
        }));
        // Registered for the second window alone, so this list must stay free of the first
        // window's notices.
        tokens.push_back(NotificationCenter::defaultCenter()->addObserver(
            name, second.get(), nullptr, [&](const Notification& n) { fromSecond.push_back(n.name); }));
    }
    const void* f = first.get();
    const void* g = second.get();
    struct Step {
        std::shared_ptr<UIWindow> window;
        bool andVisible;
        std::vector<Notice> expected;
    };
    // The first step has no earlier key window and so no resign notice. Making the second window
    // key twice posts nothing the second time. Both makeKeyWindow and makeKeyAndVisible are used,
    // and the notices don't depend on which.
    const std::vector<Step> steps = {
        {first, false, {{"UIWindowDidBecomeKeyNotification", f, f, f}}},
        {second, true,
         {{"UIWindowDidResignKeyNotification", f, f, g}, {"UIWindowDidBecomeKeyNotification", g, g, g}}},
        {second, false, {}},
        {first, true,
         {{"UIWindowDidResignKeyNotification", g, g, f}, {"UIWindowDidBecomeKeyNotification", f, f, f}}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        notices.clear();
        steps[i].andVisible ? steps[i].window->makeKeyAndVisible() : steps[i].window->makeKeyWindow();
        EXPECT_EQ(notices, steps[i].expected);
        EXPECT_TRUE(steps[i].window->isKeyWindow());
    }
    EXPECT_FALSE(second->isKeyWindow());
    // The second window gains the key state in step 1 and loses it in step 3, one notice for each.
    EXPECT_EQ(fromSecond, (std::vector<std::string>{"UIWindowDidBecomeKeyNotification",
                                                    "UIWindowDidResignKeyNotification"}));
}

TEST_F(Scenes, DeviceIdiomSetsScreenAndOrientationsRespectTheController) {
    // Restricts the interface to portrait, so turning the device below must have no effect on the
    // interface.
    struct PortraitOnly : UIViewController {
        UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
            return UIInterfaceOrientationMaskPortrait;
        }
    };
    UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size, CGSizeMake(820, 1180));
    EXPECT_EQ(UIScreen::mainScreen()->scale(), 2);
    // Back to the phone before the window is made, since its size comes from the screen of the
    // current idiom.
    UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiom::Phone);
    auto window = makeWindow(std::make_shared<PortraitOnly>());
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::LandscapeRight);
    // The device lies in landscape, but the controller's mask wins: the bounds stay 390 by 844 and
    // aren't swapped, and the status bar stays visible across the full width.
    EXPECT_EQ(scene_->interfaceOrientation(), UIInterfaceOrientation::Portrait);
    EXPECT_EQ(window->bounds().size, CGSizeMake(390, 844));
    EXPECT_FALSE(scene_->isStatusBarHidden());
    EXPECT_EQ(scene_->statusBarFrame(), CGRectMake(0, 0, 390, 47));
}

}  // namespace
}  // namespace platform::testing
