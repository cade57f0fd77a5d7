// The main screen's background: the configured image, faded and blurred as configured, or
// nothing (the system background) without a usable one; the configured colour is never drawn.
#include "AppFixture.h"

namespace apptest {
namespace {

struct BackgroundCase {
    const char* what;
    // A path on the devserver, or a whole address.
    std::optional<std::string> image;
    std::optional<double> blur;
    // The background view's blur radius once loaded; none: no background view.
    std::optional<double> radius;
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.what; }

class BackgroundTest : public AppFixture, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(BackgroundTest, ImageFadedAndBlurredOrNothing) {
    const BackgroundCase& c = GetParam();
    auto configuration = config();
    if (c.image) configuration.backgroundImageURL = c.image->starts_with("/") ? env_->url(*c.image) : *c.image;
    configuration.backgroundBlur = c.blur;
    configuration.backgroundColor = "#FF0000";
    env_->writeBundleConfig(configuration);
    launchToMainScreen();

    if (!c.radius) {
        // An image the server was asked for and could not give; no request for the others.
        if (c.image && c.image->starts_with("/"))
            ASSERT_TRUE(pumpUntil([&] { return env_->server().requestCount(*c.image) > 0; }));
        advance(1);
        app_.host->update();
        EXPECT_FALSE(find(app::kBackgroundImage));
        return;
    }
    ASSERT_TRUE(pumpUntil([&] {
        app_.host->update();
        return find(app::kBackgroundImage) != nullptr;
    }));
    const auto background = find(app::kBackgroundImage);
    EXPECT_DOUBLE_EQ(background->alpha(), 0.6);
    EXPECT_DOUBLE_EQ(background->layer()->blurRadius(), *c.radius);
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, BackgroundTest,
    ::testing::Values(BackgroundCase{"blur 12", "/radio/logo.png", 12.0, 12.0},
                      BackgroundCase{"no blur configured", "/radio/logo.png", std::nullopt, 0.0},
                      BackgroundCase{"no image, only a colour", std::nullopt, 12.0, std::nullopt},
                      BackgroundCase{"the text null", "null", 12.0, std::nullopt},
                      BackgroundCase{"an image that fails to load", "/radio/none.png", 12.0, std::nullopt}),
    [](const ::testing::TestParamInfo<BackgroundCase>& info) { return caseName(info.param.what); });

}  // namespace
}  // namespace apptest
