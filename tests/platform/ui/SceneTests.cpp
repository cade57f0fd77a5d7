#include <string>
#include <vector>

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
            tokens_.push_back(NotificationCenter::defaultCenter()->addObserver(
                name, nullptr, nullptr, [this](const Notification& n) { log_.push_back(n.name); }));
        }
    }
    std::vector<std::string> log_;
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
        log_.clear();
        scene->setActivationState(steps[i].target);
        EXPECT_EQ(log_, steps[i].expected);
        EXPECT_EQ(scene->activationState(), steps[i].target);
        EXPECT_EQ(UIApplication::sharedApplication()->applicationState(), steps[i].appState);
    }
    log_.clear();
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
    const auto kept = app->beginBackgroundTask("upload", [&] { expired++; });
    const auto ended = app->beginBackgroundTask("short", [&] { expired += 100; });
    EXPECT_NE(kept, UIBackgroundTaskInvalid);
    EXPECT_NE(kept, ended);
    app->endBackgroundTask(ended);
    scene->setActivationState(UISceneActivationState::Background);
    advance(10);
    EXPECT_NEAR(app->backgroundTimeRemaining(), 20, 1e-9);
    EXPECT_EQ(expired, 0);
    advance(20.5);
    EXPECT_EQ(expired, 1);
}

TEST_F(Scenes, OpenURLGoesThroughTheHandlerAndIsRecorded) {
    auto app = UIApplication::sharedApplication();
    std::vector<bool> results;
    app->openURL("https://example.org/a", {}, [&](bool ok) { results.push_back(ok); });
    app->openURL("whatsapp://send?phone=1", {}, [&](bool ok) { results.push_back(ok); });
    EXPECT_TRUE(results.empty());  // completions come on the next turn
    pump();
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    app->setURLHandler([](const std::string& url) { return url.rfind("whatsapp:", 0) == 0; });
    EXPECT_TRUE(app->canOpenURL("whatsapp://x"));
    EXPECT_FALSE(app->canOpenURL("https://example.org"));
    ASSERT_EQ(app->openedURLs().size(), 2u);
    EXPECT_EQ(app->openedURLs()[1].url, "whatsapp://send?phone=1");
}

TEST_F(Scenes, DeviceIdiomSetsScreenAndOrientationsRespectTheController) {
    struct PortraitOnly : UIViewController {
        UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
            return UIInterfaceOrientationMaskPortrait;
        }
    };
    UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size, CGSizeMake(820, 1180));
    EXPECT_EQ(UIScreen::mainScreen()->scale(), 2);
    UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiom::Phone);
    auto window = makeWindow(std::make_shared<PortraitOnly>());
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::LandscapeRight);
    EXPECT_EQ(scene_->interfaceOrientation(), UIInterfaceOrientation::Portrait);
    EXPECT_EQ(window->bounds().size, CGSizeMake(390, 844));
    EXPECT_FALSE(scene_->isStatusBarHidden());
    EXPECT_EQ(scene_->statusBarFrame(), CGRectMake(0, 0, 390, 47));
}

}  // namespace
}  // namespace platform::testing
