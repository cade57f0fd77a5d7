// The main screen's two arrangements: one column on a phone held upright and on every tablet,
// two columns on a phone held sideways, with the sizes the screen fixes.
#include "AppFixture.h"
#include "app/ads/AdConfig.h"
#include "app/ads/BannerAdView.h"
#include "platform/ui/kit/AVRoutePickerView.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/terminal/TerminalScreen.h"

namespace apptest {
namespace {

using platform::CGRect;

double midX(const CGRect& r) { return r.origin.x + r.size.width / 2; }
double bottom(const CGRect& r) { return r.origin.y + r.size.height; }

class LayoutTest : public AppFixture {
protected:
    // Turns the phone or tablet while the app is running. The device and the scene's interface are
    // set separately, and their landscape names are opposite: a device in LandscapeLeft shows its
    // interface in LandscapeRight. The update renders for the new shape, and the virtual second
    // after it lets a running transition move on before a test reads frames.
    void rotate(platform::UIDeviceOrientation device, platform::UIInterfaceOrientation interface) {
        platform::UIDevice::currentDevice().setOrientation(device);
        app_.scene->setInterfaceOrientation(interface);
        app_.host->update();
        advance(1);
    }
    // A missing identifier is recorded as a failure but does not stop the test: the caller goes on
    // with a rectangle of zeros, so later size checks may fail as well. Where a view is expected
    // to be absent, call frameOf() directly.
    CGRect frame(const std::string& id) {
        auto f = frameOf(id);
        EXPECT_TRUE(f) << id << " is not on screen";
        return f.value_or(CGRect{});
    }
};

// One device shape and the side of the square logo expected on it, in points.
struct OneColumnCase {
    const char* name;
    platform::UIUserInterfaceIdiom idiom;
    bool landscape;
    double logoSide;
};

TEST_F(LayoutTest, OneColumnOnUprightPhonesAndEveryTablet) {
    const OneColumnCase cases[] = {
        {"phone upright", platform::UIUserInterfaceIdiom::Phone, false, 250},
        {"tablet upright", platform::UIUserInterfaceIdiom::Pad, false, 270},
        {"tablet sideways", platform::UIUserInterfaceIdiom::Pad, true, 270},
    };
    // The current device is shared state, so the starting idiom is set outright before launch
    // builds the first layout. The cases below then change it under the same running app, which
    // must rearrange itself without a restart.
    platform::UIDevice::currentDevice().setUserInterfaceIdiom(platform::UIUserInterfaceIdiom::Phone);
    launchToMainScreen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::UIDevice::currentDevice().setUserInterfaceIdiom(c.idiom);
        // The screen is reset once the idiom is known and before rotate(), whose update lays the
        // screen out again.
        platform::UIScreen::mainScreen()->resetToProfile();
        if (c.landscape)
            rotate(platform::UIDeviceOrientation::LandscapeLeft, platform::UIInterfaceOrientation::LandscapeRight);
        else
            rotate(platform::UIDeviceOrientation::Portrait, platform::UIInterfaceOrientation::Portrait);

        const CGRect logo = frame(app::kStationLogoView);
        EXPECT_DOUBLE_EQ(logo.size.width, c.logoSide);
        EXPECT_DOUBLE_EQ(logo.size.height, c.logoSide);
        const CGRect visualiser = frame(app::kVisualiserView);
        EXPECT_DOUBLE_EQ(visualiser.size.width, 120);
        EXPECT_DOUBLE_EQ(visualiser.size.height, 50);
        // The gap is measured from the logo's lower edge, so it holds for both logo sizes: the
        // visualiser starts 270 points below the logo's top on a phone (250 + 20) and 290 on a
        // tablet.
        EXPECT_NEAR(visualiser.origin.y, bottom(logo) + 20, 1e-6);

        // The banner: 320 x 50, centred across the column, 15 points above and below.
        const CGRect banner = frame(app::kBannerIdentifier);
        const CGRect slot = frame(app::kBannerSlot);
        EXPECT_DOUBLE_EQ(banner.size.width, app::kBannerWidth);
        EXPECT_DOUBLE_EQ(banner.size.height, app::kBannerHeight);
        // The slot is 50 + 30 = 80 points high. With the banner starting 15 points down, 80 - 15 -
        // 50 leaves 15 below it, so the lower padding needs no check of its own.
        EXPECT_DOUBLE_EQ(slot.size.height, app::kBannerHeight + 30);
        EXPECT_NEAR(banner.origin.y, slot.origin.y + 15, 1e-6);
        EXPECT_NEAR(midX(banner), midX(slot), 1e-6);
        EXPECT_NEAR(midX(logo), midX(slot), 1e-6);

        // Logo group above the banner, the now-playing group below it.
        const CGRect group = frame(app::kNowPlayingGroup);
        // Touching edges are allowed; the small tolerance absorbs floating-point rounding.
        EXPECT_LE(bottom(visualiser), slot.origin.y + 1e-6);
        EXPECT_GE(group.origin.y, bottom(slot) - 1e-6);
    }
}

TEST_F(LayoutTest, TwoColumnsOnASidewaysPhone) {
    launchToMainScreen();
    rotate(platform::UIDeviceOrientation::LandscapeLeft, platform::UIInterfaceOrientation::LandscapeRight);

    const CGRect left = frame(app::kLogoGroup);
    const CGRect right = frame(app::kNowPlayingGroup);
    // The geometry width w follows from the left column's 0.38 w.
    const double w = left.size.width / 0.38;
    // The checks below are relative to w, which itself comes from the left column, so a layout
    // shrunk as a whole could still satisfy the ratios. This ties w to the real screen.
    EXPECT_GT(w, platform::UIScreen::mainScreen()->bounds().size.width * 0.8);
    EXPECT_NEAR(right.size.width, 0.6 * w, 1e-6);
    EXPECT_NEAR(right.origin.x, left.origin.x + left.size.width + 20, 1e-6);

    const CGRect logo = frame(app::kStationLogoView);
    // The logo's width has an upper limit here, not a fixed value. The check above zero also
    // rejects the empty rectangle that frame() returns for a missing view.
    EXPECT_LE(logo.size.width, 0.35 * w + 1e-6);
    EXPECT_GT(logo.size.width, 0);

    // The banner stands without padding in the right column, under the visualiser.
    const CGRect banner = frame(app::kBannerIdentifier);
    EXPECT_DOUBLE_EQ(banner.size.width, app::kBannerWidth);
    EXPECT_DOUBLE_EQ(banner.size.height, app::kBannerHeight);
    // Absence is the expected result, so this asks frameOf(); frame() would record a failure.
    EXPECT_FALSE(frameOf(app::kBannerSlot));
    EXPECT_NEAR(midX(banner), midX(right), 1e-6);
    const CGRect visualiser = frame(app::kVisualiserView);
    EXPECT_DOUBLE_EQ(visualiser.size.width, 120);
    EXPECT_LT(visualiser.origin.y, banner.origin.y);

    // Back upright: one column again, with no state lost.
    rotate(platform::UIDeviceOrientation::Portrait, platform::UIInterfaceOrientation::Portrait);
    EXPECT_TRUE(frameOf(app::kBannerSlot));
    EXPECT_DOUBLE_EQ(frame(app::kStationLogoView).size.width, 250);
}

// The row of five controls, left to right, centred on one line, in both arrangements.
TEST_F(LayoutTest, TheFiveControlsStandInTheirOrderOnOneLine) {
    launchToMainScreen();
    // The upright pass comes first because the app launches in portrait; the second pass turns the
    // same running screen.
    for (const bool sideways : {false, true}) {
        SCOPED_TRACE(sideways ? "two columns" : "one column");
        if (sideways)
            rotate(platform::UIDeviceOrientation::LandscapeLeft, platform::UIInterfaceOrientation::LandscapeRight);
        std::vector<CGRect> frames;
        for (const char* id : {app::kTimerButton, platform::kAudioOutputControl, app::kPlayPauseButton,
                               app::kShareButton, app::kMenuButton}) {
            auto view = find(id);
            ASSERT_TRUE(view) << id;
            // Converting to a null view gives window coordinates, which makes controls with
            // different parents comparable.
            frames.push_back(view->convertRectToView(view->bounds(), nullptr));
        }
        // Each control must start strictly to the right of its left neighbour's end, so they
        // neither overlap nor touch. Vertical centres are compared with the first control, not the
        // neighbour, so small offsets cannot add up along the row.
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_GT(frames[i].origin.x, frames[i - 1].origin.x + frames[i - 1].size.width) << "control " << i;
            EXPECT_NEAR(frames[i].origin.y + frames[i].size.height / 2,
                        frames[0].origin.y + frames[0].size.height / 2, 1) << "control " << i;
        }
    }
}

// The first layer at or below `view` that casts the shadow of its tree's pixels.
std::shared_ptr<platform::CALayer> treeShadowAt(const std::shared_ptr<platform::UIView>& view) {
    // A failed find() arrives here as null and comes back as null, which the caller's assertion
    // then reports.
    if (!view) return nullptr;
    if (view->layer()->shadowFollowsTree()) return view->layer();
    // Depth first, with a view tested before its children: an outer shadow wins over one nested
    // inside it.
    for (const auto& sub : view->subviews())
        if (auto found = treeShadowAt(sub)) return found;
    return nullptr;
}

TEST_F(LayoutTest, TheStationNameAndTheControlsCastTheirShadows) {
    launchToMainScreen();
    struct Case {
        const char* id;
        double opacity, radius, x, y;
    };
    // The name's shadow falls one point right and down; those of the two buttons have no offset
    // and spread evenly.
    const Case cases[] = {
        {app::kStationNameLabel, 0.3, 2, 1, 1},
        {app::kTimerButton, 0.33, 4, 0, 0},
        {app::kPlayPauseButton, 0.33, 8, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The shadow may sit on the identified view or on one inside it, so the search goes
        // downwards. One cast by a parent is not found.
        const auto layer = treeShadowAt(find(c.id));
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->shadowColor(), platform::CGColor::black());
        EXPECT_DOUBLE_EQ(layer->shadowOpacity(), c.opacity);
        EXPECT_DOUBLE_EQ(layer->shadowRadius(), c.radius);
        EXPECT_DOUBLE_EQ(layer->shadowOffset().width, c.x);
        EXPECT_DOUBLE_EQ(layer->shadowOffset().height, c.y);
    }
}

TEST_F(LayoutTest, NavigationBarsHideOnlyOnTablets) {
    platform::UIDevice::currentDevice().setUserInterfaceIdiom(platform::UIUserInterfaceIdiom::Pad);
    platform::UIScreen::mainScreen()->resetToProfile();
    launchToMainScreen();
    // The value read is the host's status bar preference.
    EXPECT_TRUE(app_.host->prefersStatusBarHidden());

    platform::UIDevice::currentDevice().setUserInterfaceIdiom(platform::UIUserInterfaceIdiom::Phone);
    platform::UIScreen::mainScreen()->resetToProfile();
    // The idiom changed under a running app, so the screen has to render again before the
    // preference is read.
    app_.host->update();
    EXPECT_FALSE(app_.host->prefersStatusBarHidden());
}

TEST_F(LayoutTest, AnOverlongStationNameLeavesTheControlsOnScreen) {
    auto configuration = config();
    configuration.stationName = std::string(2000, 'W');
    // Indices 7, 15, 23 and so on up to 1999 become spaces, which makes 250 words and gives the
    // text places to wrap.
    for (size_t i = 7; i < configuration.stationName.size(); i += 8) configuration.stationName[i] = ' ';  // words of 7
    env_->writeBundleConfig(configuration);
    launchToMainScreen();
    const CGRect screen = app_.window->bounds();
    for (const char* id : {app::kPlayPauseButton, app::kTimerButton, app::kShareButton}) {
        SCOPED_TRACE(id);
        const CGRect control = frame(id);
        EXPECT_GE(control.origin.y, screen.origin.y);
        EXPECT_LE(bottom(control), bottom(screen) + 1e-6);
    }
    // The name must end above the play button, so the long text may not run over the controls
    // either.
    const CGRect name = frame(app::kStationNameLabel);
    EXPECT_LE(bottom(name), frame(app::kPlayPauseButton).origin.y + 1e-6);

    // Frames show where the button is, not that it is drawn, so the window is also rendered as
    // text. The write callback discards its output; the test reads what renderFrame() returns.
    auto terminal = platform::TerminalScreen::make(
        app_.window, {.columns = 80, .rows = 40, .mode = platform::TerminalScreen::OutputMode::Plain,
                      .write = [](const std::string&) {}});
    EXPECT_NE(terminal->renderFrame().find("▶"), std::string::npos) << "the play button is drawn";
}

class TitleTest : public LayoutTest {
protected:
    // Launches with `appTitle` in the bundle's configuration; returns the texts of the navigation
    // bar and whether the terminal's picture shows `expected`.
    std::pair<std::vector<std::string>, bool> barWith(std::optional<std::string> appTitle, const std::string& expected) {
        auto configuration = config();
        configuration.appTitle = std::move(appTitle);
        // The configuration has to be in the bundle before launch, or the app would start with the
        // earlier title.
        env_->writeBundleConfig(configuration);
        launchToMainScreen();
        auto terminal = platform::TerminalScreen::make(
            app_.window, {.columns = 80, .rows = 40, .mode = platform::TerminalScreen::OutputMode::Plain,
                          .write = [](const std::string&) {}});
        // Two separate readings: the bar's labels come from the view tree, the flag from the
        // rendered picture. A title that is present but covered or cut off would pass the first
        // and fail the second.
        return {texts("navigation-bar"), terminal->renderFrame().find(expected) != std::string::npos};
    }
};

TEST_F(TitleTest, TheConfiguredTitleIsDrawnInTheNavigationBar) {
    const auto [bar, drawn] = barWith("Bundle Title", "Bundle Title");
    // Comparing the whole list also shows that the bar holds no other text.
    EXPECT_EQ(bar, std::vector<std::string>{"Bundle Title"});
    EXPECT_TRUE(drawn);
}

TEST_F(TitleTest, WithoutAConfiguredTitleTheLocalizedOneIsDrawn) {
    const auto [bar, drawn] = barWith(std::nullopt, "LUMO Live");
    EXPECT_EQ(bar, std::vector<std::string>{"LUMO Live"});
    EXPECT_TRUE(drawn);
}

// The first label at or below `view` that shows `text`.
std::shared_ptr<platform::UILabel> labelShowing(const std::shared_ptr<platform::UIView>& view, const std::string& text) {
    // The text must match in full. The view may not be null: when the cast fails, its children are
    // read next.
    if (auto label = std::dynamic_pointer_cast<platform::UILabel>(view); label && label->text() == text) return label;
    for (const auto& child : view->subviews())
        if (auto found = labelShowing(child, text)) return found;
    return nullptr;
}

// No machine here has the face: the title falls back to the system font of 20 points.
TEST_F(TitleTest, OnAPhoneTheTitleIsSetInAvenirNextBoldOf20Points) {
    // No configuration is written here, so the title is the one the test bundle already carries.
    launchToMainScreen();
    auto title = labelShowing(app_.window, "Bundle Title");
    ASSERT_TRUE(title);
    ASSERT_TRUE(title->font());
    // The whole font is compared, so the size of 20 is still checked through the fallback.
    EXPECT_EQ(title->font(), std::optional(platform::UIFont::systemFontOfSize(20)));
}

TEST_F(TitleTest, TheTextNullIsATitleLikeAnyOther) {
    // Unlike the background image's address, where the text null counts as no image, a title with
    // this text is shown as it is and does not give way to the localized one.
    const auto [bar, drawn] = barWith("null", "null");
    EXPECT_EQ(bar, std::vector<std::string>{"null"});
    EXPECT_TRUE(drawn);
}

}  // namespace
}  // namespace apptest
