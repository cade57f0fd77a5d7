// Start-up: the launch screen holds for 1.8 s, then fades while the main screen is built, and
// the main screen makes its state objects in order, each manager fetching the configuration.
#include "AppFixture.h"
#include "app/config/ConfigurationManager.h"
#include "app/screens/LaunchScreenView.h"
#include "platform/ui/animation/CAAnimation.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIImageView.h"

namespace apptest {
namespace {

using LaunchTest = AppFixture;

bool showsImageNamed(const platform::UIView& view, const std::string& name) {
    if (auto* imageView = dynamic_cast<const platform::UIImageView*>(&view))
        if (imageView->image() && imageView->image()->name() == name) return true;
    for (const auto& child : view.subviews())
        if (showsImageNamed(*child, name)) return true;
    return false;
}

// The fade of the outermost view above `view` that has one.
std::shared_ptr<platform::CAAnimation> fadeAbove(std::shared_ptr<platform::UIView> view) {
    std::shared_ptr<platform::CAAnimation> found;
    for (; view; view = view->superview())
        if (auto fade = view->layer()->animationForKey("opacity")) found = fade;
    return found;
}

TEST_F(LaunchTest, LaunchScreenHoldsThenMainScreenIsBuilt) {
    launch();
    EXPECT_TRUE(app_.app->isLaunchViewPresented());
    const auto launchImage = find(app::kLaunchImageIdentifier);
    ASSERT_TRUE(launchImage);
    // Both pictures come from the bundle.
    EXPECT_TRUE(showsImageNamed(*launchImage, app::kLaunchImage));
    EXPECT_TRUE(showsImageNamed(*app_.window, app::kLaunchBackgroundImage));
    EXPECT_FALSE(screen());

    advance(app::kLaunchHoldSeconds - 0.01, 0.01);
    EXPECT_TRUE(app_.app->isLaunchViewPresented());
    EXPECT_FALSE(screen());
    // Nothing plays and nothing is fetched while the launch screen shows.
    EXPECT_EQ(env_->server().requestCount(app::kRemoteConfigurationPath), 0u);
    EXPECT_EQ(env_->server().requestCount("/live"), 0u);

    env_->clock().advance(0.02);
    platform::RunLoop::main().pump();
    EXPECT_FALSE(app_.app->isLaunchViewPresented());
    pump();
    ASSERT_TRUE(screen());
    EXPECT_FALSE(find(app::kLaunchImageIdentifier));
    // The main screen comes in with the root's own transition, a 0.3 s ease-out, not with the
    // launch screen's 0.6 s fade-out that cleared the flag.
    const auto fade = fadeAbove(find(app::kStationNameLabel));
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.3);
    ASSERT_TRUE(fade->timingFunction());
    EXPECT_EQ(*fade->timingFunction(),
              *platform::CAMediaTimingFunction::functionWithName(platform::kCAMediaTimingFunctionEaseOut));

    advance(5);
    EXPECT_FALSE(app_.app->isLaunchViewPresented());
    EXPECT_FALSE(find(app::kLaunchImageIdentifier));
}

TEST_F(LaunchTest, FadeOutRunsFromCopiesOfTheLaunchState) {
    launch();
    advance(1.0);
    // Rendering again makes the launch view's value anew; the scheduled fade still clears the flag.
    app_.host->update();
    advance(0.85);
    EXPECT_FALSE(app_.app->isLaunchViewPresented());
}

TEST_F(LaunchTest, StateObjectsAreMadeInOrderAndEachManagerFetchesOnce) {
    std::vector<std::string> made;
    std::vector<std::shared_ptr<app::ConfigurationManager>> managers;
    auto& factories = app::ContentView::factories();
    const auto standard = app::ContentView::Factories::standard();
    factories.configurationManager = [&] {
        made.push_back("configuration manager");
        managers.push_back(standard.configurationManager());
        return managers.back();
    };
    factories.audioPlayer = [&](std::shared_ptr<app::ConfigurationManager> manager) {
        made.push_back("audio player");
        return standard.audioPlayer(std::move(manager));
    };
    factories.interstitialAdManager = [&] {
        made.push_back("interstitial manager");
        return standard.interstitialAdManager();
    };
    launchToMainScreen();
    factories = standard;

    EXPECT_EQ(made, (std::vector<std::string>{"configuration manager", "configuration manager", "audio player",
                                              "interstitial manager"}));
    ASSERT_EQ(managers.size(), 2u);
    auto content = screen();
    EXPECT_EQ(content->configManager(), managers[0]);
    EXPECT_EQ(content->audioPlayer()->configManager(), managers[1]);
    ASSERT_TRUE(pumpUntil([&] { return managers[0]->hasFinishedRemoteFetch() && managers[1]->hasFinishedRemoteFetch(); }));
    EXPECT_EQ(env_->server().requestCount(app::kRemoteConfigurationPath), 2u);

    // Renders of the screen never make them again.
    advance(3);
    app_.host->update();
    EXPECT_EQ(made.size(), 4u);
    EXPECT_EQ(env_->server().requestCount(app::kRemoteConfigurationPath), 2u);
}

TEST_F(LaunchTest, MainScreenShowsTheBundleConfigurationAndItsLogo) {
    launchToMainScreen();
    EXPECT_EQ(texts(app::kStationNameLabel), std::vector<std::string>{"Sonvale Test Radio"});
    // The logo task runs once, when the screen is first shown (the player loads the logo too,
    // as its own artwork).
    ASSERT_TRUE(pumpUntil([&] { return screen()->stationLogo() != nullptr; }));
    advance(2);
    const size_t loads = env_->server().requestCount("/radio/logo.png");
    EXPECT_LE(loads, 2u);
    app_.host->update();
    advance(2);
    EXPECT_EQ(env_->server().requestCount("/radio/logo.png"), loads);
}

}  // namespace
}  // namespace apptest
