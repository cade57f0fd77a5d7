// With several scenes, the shared intermission follows each scene: a scene that comes back
// dismisses only its own presenters, and the idle timer is kept off while a presenter's scene is
// on screen. Which road it takes is read once per process, so the case runs in a fresh one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FullScreenTest.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/formats/fullscreen/GADIntermissionStateMonitor.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using namespace platform;
using adstest::ScriptedPresenter;

// Runs one multi-scene case in a child process. The MultiScene test starts the MultiSceneChild
// test with this variable set; in an ordinary run the variable is absent and the child test skips
// itself. The child first switches to a bundle that declares several scenes, then puts one
// presenter in each of two scenes and moves the scenes between background and foreground.
constexpr const char* kMultiSceneVariable = "SONVALE_FULLSCREEN_MULTI_SCENE_CHILD";

// A bundle like the program's, declaring support for several scenes.
void useMultiSceneBundle() {
    // Starts from a copy of the present dictionary, so the other keys stay as they were and only
    // the scene entry is added.
    Value::Dictionary info = Bundle::main()->infoDictionary();
    info["UIApplicationSceneManifest"] = Value::dictionary({{"UIApplicationSupportsMultipleScenes", true}});
    const std::filesystem::path folder = std::filesystem::path(adstest::dataRoot()) / "multi-scene-bundle";
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the bundle path is switched to its folder.
    std::ofstream(folder / "Info.plist") << Value(info).toJSON();
    Bundle::setMainBundlePath(folder.string());
}

class MultiSceneChild : public adstest::FullScreenTest {};

TEST_F(MultiSceneChild, EachSceneDismissesItsOwnPresenters) {
    if (!std::getenv(kMultiSceneVariable)) GTEST_SKIP() << "runs only as a fresh process";
    useMultiSceneBundle();
    // Stops here if the bundle did not take effect, because the expectations below hold only with
    // several scenes.
    ASSERT_TRUE(UIApplication::sharedApplication()->supportsMultipleScenes());
    auto intermission = GADIntermission::sharedInstance();
    auto application = UIApplication::sharedApplication();

    auto first = makeScene();
    auto second = makeScene();
    auto firstWindow = makeWindow(first);
    auto secondWindow = makeWindow(second, false);
    auto inFirst = std::make_shared<ScriptedPresenter>();
    inFirst->scene = first;
    inFirst->dismissOnForeground = true;
    auto inSecond = std::make_shared<ScriptedPresenter>();
    inSecond->scene = second;
    inSecond->dismissOnForeground = true;
    // Neither presentation is finished with finishPresenting(); having started is enough to hold
    // the idle timer off.
    GADPresentWithPresenter(inFirst, firstWindow->rootViewController(), nullptr, nullptr);
    GADPresentWithPresenter(inSecond, secondWindow->rootViewController(), nullptr, nullptr);
    EXPECT_TRUE(application->isIdleTimerDisabled());

    first->setActivationState(UISceneActivationState::Background);
    EXPECT_TRUE(application->isIdleTimerDisabled()) << "the second scene still shows its presenter";
    second->setActivationState(UISceneActivationState::Background);
    EXPECT_FALSE(application->isIdleTimerDisabled()) << "nothing of the intermission on screen";

    first->setActivationState(UISceneActivationState::ForegroundActive);
    ASSERT_TRUE(adstest::waitUntil([&] { return inFirst->relinquishCalls == 1; }));
    // Waits until no dismissal is pending, so the zero checked next for the second presenter is
    // not merely an early reading.
    EXPECT_TRUE(adstest::waitUntil([&] { return intermission->stateMonitor()->pendingDeactivationCount() == 0; }));
    EXPECT_EQ(inSecond->relinquishCalls, 0) << "its scene is still in the background";
    // The first presenter has been asked to leave but has not finished, so it still counts as on
    // screen.
    EXPECT_TRUE(application->isIdleTimerDisabled()) << "the first scene is back with a presenter";
    inFirst->finishRelinquishing();

    // The same return for the other scene: its presenter was kept through the first scene's return
    // and is dismissed only now.
    second->setActivationState(UISceneActivationState::ForegroundActive);
    ASSERT_TRUE(adstest::waitUntil([&] { return inSecond->relinquishCalls == 1; }));
    inSecond->finishRelinquishing();
    EXPECT_FALSE(intermission->active());
    EXPECT_FALSE(application->isIdleTimerDisabled());
}

TEST(MultiScene, ForegroundDismissalsAndIdleTimerFollowEachScene) {
    std::string output;
    // The name has to match the suite and test above exactly. The child's output is printed on
    // failure, since its own expectations are reported there.
    EXPECT_TRUE(adstest::runTestInFreshProcess("MultiSceneChild.EachSceneDismissesItsOwnPresenters", kMultiSceneVariable,
                                               "1", output))
        << output;
}

}  // namespace
