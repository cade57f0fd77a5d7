// Start-up: the launch screen holds for 1.8 s, then fades while the main screen is built, and
// the main screen makes its state objects in order, each manager fetching the configuration.
#include <tuple>

#include "AppFixture.h"
#include "app/config/ConfigurationManager.h"
#include "app/screens/LaunchScreenView.h"
#include "platform/ui/animation/CAAnimation.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/window/WindowCanvas.h"
#include "tests/app/screens/TurningLaunchImage.h"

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

// The switch, as the window draws it: for 0.3 s (ease-out) the launch screen fades out as the
// main screen fades in, the launch image growing on; then only the main screen is left.
TEST_F(LaunchTest, TheWindowShowsBothScreensCrossingThenTheMainScreen) {
    env_->writeBundleFile("LaunchImage@2x.png", [] {
        const auto png = turningLaunchImagePNG();
        return std::string(png.begin(), png.end());
    }());
    launch();
    platform::WindowCanvas canvas;
    auto paint = [&] {
        canvas.invalidate();
        EXPECT_TRUE(canvas.paint(*app_.window, 1));
        return canvas.snapshot();
    };
    const platform::CGPoint corner{5, 5};
    advance(1.79, 0.01);
    const platform::CGPixel launchCorner = paint()->pixel(5, 5);
    const auto launchImage = find(app::kLaunchImageIdentifier);
    ASSERT_TRUE(launchImage);
    const platform::CGPoint centre = launchImage->superview()->convertPointToView(launchImage->center(), nullptr);
    EXPECT_GT(drawnHand(*paint(), 1, centre.x, centre.y).pixels, 100);

    env_->clock().advance(0.02);
    pump();
    ASSERT_FALSE(app_.app->isLaunchViewPresented());
    ASSERT_TRUE(screen());
    advance(0.15, 0.01);
    const auto crossing = paint();
    // The launch image grows on from 1.1 towards 1.2 (ease-out over 0.6 s: about 0.4 of the way
    // at a quarter of the time) as its screen leaves.
    const auto leaving = findViewWithIdentifier(app_.window, app::kLaunchImageIdentifier);
    ASSERT_TRUE(leaving) << "the launch screen is leaving";
    const auto presented = leaving->layer()->presentationLayer();
    ASSERT_TRUE(presented);
    const platform::CAValue scaleValue = presented->valueForKeyPath("transform.scale.x");
    const double* scale = std::get_if<double>(&scaleValue);
    ASSERT_TRUE(scale);
    EXPECT_GT(*scale, 1.12);
    EXPECT_LT(*scale, 1.17);

    advance(0.2, 0.01);
    EXPECT_FALSE(findViewWithIdentifier(app_.window, app::kLaunchImageIdentifier)) << "gone once the switch has ended";
    const platform::CGPixel mainCorner = paint()->pixel(5, 5);
    ASSERT_GT(std::abs(launchCorner.green - mainCorner.green) + std::abs(launchCorner.red - mainCorner.red), 30)
        << "the two screens differ at the corner";
    // Half way through the switch the corner is a mix of both screens.
    const platform::CGPixel mixed = crossing->pixel(size_t(corner.x), size_t(corner.y));
    for (auto [now, from, to] : {std::tuple{mixed.red, launchCorner.red, mainCorner.red},
                                 std::tuple{mixed.green, launchCorner.green, mainCorner.green}}) {
        if (std::abs(to - from) < 20) continue;
        EXPECT_GT(std::abs(now - from), 5) << "launch " << int(from) << ", main " << int(to) << ", drawn " << int(now);
        EXPECT_GT(std::abs(to - now), 5) << "launch " << int(from) << ", main " << int(to) << ", drawn " << int(now);
        EXPECT_LT(std::min(from, to), now);
        EXPECT_GT(std::max(from, to), now);
    }
}

TEST_F(LaunchTest, FadeOutRunsFromCopiesOfTheLaunchState) {
    launch();
    advance(1.0);
    // Put in another place, the launch view is made anew (and schedules a fade of its own, 1.8 s
    // from now); the one made first is gone, and the fade it scheduled still clears the flag.
    const auto firstImage = app_.host->viewWithIdentifier(app::kLaunchImageIdentifier);
    ASSERT_TRUE(firstImage);
    app_.host->setRootView(platform::declarative::ZStack({platform::declarative::ComponentView(app_.app)}));
    app_.host->update();
    const auto secondImage = app_.host->viewWithIdentifier(app::kLaunchImageIdentifier);
    ASSERT_TRUE(secondImage);
    EXPECT_NE(secondImage, firstImage) << "a launch view of its own";
    EXPECT_FALSE(firstImage->window()) << "the first launch view has gone";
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
