// The application in a desktop window on a virtual X display: screenshots checked at known
// points, and the mouse driving the player.
#include <functional>

#include "AppFixture.h"
#include "app/ads/InterstitialAdManager.h"
#include "app/screens/LaunchScreenView.h"
#include "app/screens/RootViewController.h"
#include "devserver/DevServer.h"
#include "devserver/radio/PNGImage.h"
#include "platform/ui/kit/AVRoutePickerView.h"
#include "platform/ui/kit/UIActivityViewController.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/window/DesktopWindow.h"

namespace apptest {
namespace {

using platform::CGPixel;
using platform::CGRect;

// The devserver's station logo is one colour: #2060c0.
const CGPixel kLogoColour{0x20, 0x60, 0xc0, 255};

void expectNear(CGPixel actual, CGPixel expected, int tolerance) {
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
}

class WindowTest : public AppFixture {
protected:
    void openWindow() {
        desktop_ = platform::DesktopWindow::make(
            app_.window, {.onResize = [this](platform::CGSize) { app_.host->update(); }});
        ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
        desktop_->start();
    }
    void TearDown() override {
        desktop_.reset();
        AppFixture::TearDown();
    }
    CGPixel pixelAt(platform::CGPoint p) const {
        return desktop_->snapshot()->pixel(size_t(p.x), size_t(p.y));
    }
    // The on-screen rectangle of the view carrying `identifier`.
    CGRect windowFrame(const std::string& identifier) const {
        auto view = find(identifier);
        EXPECT_TRUE(view) << identifier;
        return view ? view->convertRectToView(view->bounds(), nullptr) : CGRect{};
    }
    static platform::CGPoint centre(const CGRect& r) {
        return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    }
    // The logo arrives from the devserver on its own time.
    bool waitForLogo() {
        return pumpUntil([&] {
            desktop_->redraw();
            const auto snapshot = desktop_->snapshot();
            const auto p = pixelAt(centre(windowFrame(app::kStationLogoView)));
            return snapshot && p == kLogoColour;
        });
    }
    // Pixels of `colour` inside `frame`.
    int pixelsOfColour(const CGRect& frame, platform::UIColor colour) const {
        const auto image = desktop_->snapshot();
        int n = 0;
        for (double y = frame.origin.y; y < frame.origin.y + frame.size.height; ++y)
            for (double x = frame.origin.x; x < frame.origin.x + frame.size.width; ++x) {
                const CGPixel p = image->pixel(size_t(x), size_t(y));
                if (std::abs(p.red - colour.red * 255) < 8 && std::abs(p.green - colour.green * 255) < 8 &&
                    std::abs(p.blue - colour.blue * 255) < 8)
                    ++n;
            }
        return n;
    }
    std::shared_ptr<platform::UILabel> stationNameLabel() const {
        auto view = find(app::kStationNameLabel);
        if (auto label = std::dynamic_pointer_cast<platform::UILabel>(view)) return label;
        for (auto v = view; v && !v->subviews().empty(); v = v->subviews().front())
            if (auto label = std::dynamic_pointer_cast<platform::UILabel>(v->subviews().front())) return label;
        return nullptr;
    }

    std::shared_ptr<platform::DesktopWindow> desktop_;
};

TEST_F(WindowTest, LaunchScreenShowsItsBackgroundAndImage) {
    launch();
    openWindow();
    advance(0.1);
    const auto snapshot = desktop_->snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->width(), 390u);
    EXPECT_EQ(snapshot->height(), 844u);
    // The launch background's top left is pale turquoise; the launch image's middle is orange.
    expectNear(pixelAt({5, 5}), {166, 226, 229, 255}, 4);
    expectNear(pixelAt(centre(windowFrame(app::kLaunchImageIdentifier))), {226, 103, 63, 255}, 12);
}

TEST_F(WindowTest, MainScreenShowsTheLogoAndTheStationName) {
    launchToMainScreen();
    openWindow();
    ASSERT_TRUE(waitForLogo());
    advance(0.5);
    expectNear(pixelAt(centre(windowFrame(app::kStationLogoView))), kLogoColour, 0);

    auto label = stationNameLabel();
    ASSERT_TRUE(label);
    ASSERT_EQ(label->text().value_or(""), "Sonvale Test Radio");
    // The name and its colour may reach the picture a frame after the label has them.
    int letters = 0;
    EXPECT_TRUE(pumpUntil([&] {
        advance(0.1);
        desktop_->redraw();
        const auto colour = label->textColor().value_or(platform::UIColor::colorWithWhite(0));
        letters = pixelsOfColour(label->convertRectToView(label->bounds(), nullptr), colour);
        return letters > 40;
    })) << "the name's letters inside its frame: " << letters << " pixels";
}

// A logo twice as wide as it is tall, fitted into the 250-point square: it fills the square's
// middle band, and the square's rounded corners (radius 24) lie above and below it, so its own
// corners stay square; it casts its shadow around it.
TEST_F(WindowTest, AWideLogoKeepsItsCornersInsideTheRoundedSquare) {
    env_->server().addRoute("GET", "/radio/wide-logo.png", [](const devserver::Request&, devserver::Response& response) {
        response.contentType = "image/png";
        const auto png = devserver::solidPNG(200, 100, {0x20, 0x60, 0xc0});
        response.body.assign(png.begin(), png.end());
    });
    auto configuration = config();
    configuration.logoURL = env_->url("/radio/wide-logo.png");
    env_->writeBundleConfig(configuration);
    launchToMainScreen();
    openWindow();
    ASSERT_TRUE(waitForLogo());
    advance(0.5);
    desktop_->redraw();
    const CGRect square = windowFrame(app::kStationLogoView);
    ASSERT_EQ(square.size.width, 250);
    // The picture spans 62.5 to 187.5 points down the square.
    const double top = square.origin.y + 62.5, left = square.origin.x;
    expectNear(pixelAt({left + 1.5, top + 1.5}), kLogoColour, 0);
    expectNear(pixelAt({left + 248.5, top + 123.5}), kLogoColour, 0);
    const CGPixel above = pixelAt({left + 125, top - 3});
    EXPECT_LT(above.red, 250) << "the shadow above the picture";
    EXPECT_GT(above.red, 200);
}

// The one-colour logo as the background at 0.6 over white: (121, 159, 217), 40 points in from
// the window's left edge, and on the edge itself.
class BackgroundWindowTest : public WindowTest {
protected:
    std::pair<CGPixel, CGPixel> insideAndEdge(std::optional<double> blur) {
        auto configuration = config();
        configuration.backgroundImageURL = env_->url("/radio/logo.png");
        configuration.backgroundBlur = blur;
        env_->writeBundleConfig(configuration);
        launchToMainScreen();
        openWindow();
        EXPECT_TRUE(pumpUntil([&] {
            app_.host->update();
            return find(app::kBackgroundImage) != nullptr;
        }));
        advance(0.5);
        desktop_->redraw();
        return {pixelAt({40, 420}), pixelAt({0, 420})};
    }
};

TEST_F(BackgroundWindowTest, AConfiguredColourAloneLeavesTheSystemBackground) {
    auto configuration = config();
    configuration.backgroundColor = "#FF0000";
    env_->writeBundleConfig(configuration);
    launchToMainScreen();
    openWindow();
    advance(0.5);
    desktop_->redraw();
    expectNear(pixelAt({0, 420}), {255, 255, 255, 255}, 0);
    expectNear(pixelAt({40, 420}), {255, 255, 255, 255}, 0);
}

TEST_F(BackgroundWindowTest, ASharpBackgroundIsEvenToTheEdge) {
    const auto [inside, edge] = insideAndEdge(std::nullopt);
    expectNear(inside, {121, 159, 217, 255}, 6);
    expectNear(edge, inside, 2);
}

TEST_F(BackgroundWindowTest, ABlurredBackgroundFadesOutAtTheEdge) {
    const auto [inside, edge] = insideAndEdge(12.0);
    expectNear(inside, {121, 159, 217, 255}, 6);
    // Half of it on the edge: (188, 208, 236).
    expectNear(edge, {188, 208, 236, 255}, 12);
}

TEST_F(WindowTest, AClickOnPlayPausePausesThePlayer) {
    launchToMainScreen();
    openWindow();
    ASSERT_TRUE(waitUntilPlaying());
    const auto button = centre(windowFrame(app::kPlayPauseButton));
    desktop_->mouseDown(button);
    desktop_->mouseUp(button);
    pump();
    EXPECT_FALSE(screen()->audioPlayer()->isPlaying());
}

TEST_F(WindowTest, EveryControlAnswersAClick) {
    launchToMainScreen();
    openWindow();
    ASSERT_TRUE(waitUntilPlaying());
    auto presented = [] { return app::rootViewController()->presentedViewController(); };
    auto counted = [this](const std::string& line) {
        const auto lines = console_->lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    struct Step {
        std::string control;
        std::function<bool()> answered;
    };
    const Step steps[] = {
        {app::kMenuButton, [&] { return sheet() && screen()->showingBottomSheet(); }},
        {"Choice 1", [&] { return counted(std::string(app::kMenuClickCountPrefix) + "1") && !presented(); }},
        {app::kMenuButton, [&] { return bool(sheet()); }},
        {app::kCloseButton, [&] { return !presented(); }},
        {app::kTimerButton, [&] { return bool(sheet()); }},
        {app::kCloseButton, [&] { return !presented(); }},
        {app::kShareButton, [&] { return bool(std::dynamic_pointer_cast<platform::UIActivityViewController>(presented())); }},
        {"Close", [&] { return !presented(); }},
        {platform::kAudioOutputControl, [&] { return bool(std::dynamic_pointer_cast<platform::UIAlertController>(presented())); }},
        {"Cancel", [&] { return !presented(); }},
        {app::kPlayPauseButton, [&] { return !screen()->audioPlayer()->isPlaying(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.control);
        // As a person does, it clicks once the previous step's sheet or alert has come or gone.
        settle();
        desktop_->redraw();
        // Pressed and let go a moment later, as a person clicks, with the frames between.
        const auto point = centre(windowFrame(step.control));
        desktop_->mouseDown(point);
        advance(0.1);
        desktop_->redraw();
        desktop_->mouseUp(point);
        // A presentation animates for a moment of the clock; some answers (the audio routes, the
        // player's state) also come from other threads, so the wait is bounded in real time too.
        int ticks = 0;
        pumpUntil([&] {
            if (!step.answered() && ticks < 50) {
                ++ticks;
                advance(0.1);
            }
            return step.answered();
        });
        EXPECT_TRUE(step.answered()) << "presented: " << (presented() ? presented()->className() : std::string("nothing"))
                                     << ", hit: " << (app_.window->hitTest(point, nullptr) ? app_.window->hitTest(point, nullptr)->className() : std::string("none"));
    }
}

TEST_F(WindowTest, SheetsAreOpaqueAndShowWhatTheyHold) {
    launchToMainScreen();
    openWindow();
    ASSERT_TRUE(waitForLogo());
    // The menu's sheet covers the window's lower half: where the play button's circle was, it
    // shows its own white, not the button under it.
    const auto play = centre(windowFrame(app::kPlayPauseButton));
    const platform::CGPoint corner{play.x - 30, play.y};
    const CGPixel underneath = pixelAt(corner);
    ASSERT_NE(underneath, (CGPixel{255, 255, 255, 255}));
    ASSERT_TRUE(tap(app::kMenuButton));
    advance(1);
    desktop_->redraw();
    EXPECT_EQ(pixelAt(corner), (CGPixel{255, 255, 255, 255}));
    ASSERT_TRUE(tap(app::kCloseButton));
    advance(1);
    desktop_->redraw();
    EXPECT_EQ(pixelAt(corner), underneath);

    // The share sheet shows its message in dark letters on white.
    ASSERT_TRUE(tap(app::kShareButton));
    advance(1);
    desktop_->redraw();
    auto share = std::dynamic_pointer_cast<platform::UIActivityViewController>(app::rootViewController()->presentedViewController());
    ASSERT_TRUE(share);
    const CGRect sheet = share->view()->convertRectToView(share->view()->bounds(), nullptr);
    EXPECT_EQ(pixelAt({sheet.origin.x + 5, sheet.origin.y + sheet.size.height - 5}), (CGPixel{255, 255, 255, 255}));
    std::shared_ptr<platform::UILabel> message;
    for (const auto& view : share->view()->subviews())
        if (auto label = std::dynamic_pointer_cast<platform::UILabel>(view); label && !message) message = label;
    ASSERT_TRUE(message);
    EXPECT_GT(pixelsOfColour(message->convertRectToView(message->bounds(), nullptr), platform::UIColor::black()), 40);
}

// A menu icon that names a picture of the bundle is drawn in the accent colour, as a symbol is.
TEST_F(WindowTest, AMenuIconFromTheBundleIsDrawnInTheAccentColour) {
    auto configuration = config();
    configuration.menuItems = {{"Station", "https://station.example/", "web", "LogoRadio"}};
    env_->writeBundleConfig(configuration);
    launchToMainScreen();
    openWindow();
    ASSERT_TRUE(tap(app::kMenuButton));
    advance(1);
    desktop_->redraw();
    auto row = find(app::kChoicePrefix + std::string("1"));
    ASSERT_TRUE(row);
    std::shared_ptr<platform::UIView> icon;
    std::function<void(const std::shared_ptr<platform::UIView>&)> search = [&](const std::shared_ptr<platform::UIView>& view) {
        auto imageView = std::dynamic_pointer_cast<platform::UIImageView>(view);
        if (imageView && imageView->image() && !imageView->image()->isSymbolImage()) icon = view;
        for (const auto& child : view->subviews()) search(child);
    };
    search(row);
    ASSERT_TRUE(icon);
    const CGRect frame = icon->convertRectToView(icon->bounds(), nullptr);
    ASSERT_EQ(frame.size.width, 24);
    // The picture is opaque: as a template it fills its square with the colour.
    const auto accent = platform::UIColor::colorWithRGBA(0xa7 / 255.0, 0xe2 / 255.0, 0xe5 / 255.0);
    EXPECT_GT(pixelsOfColour(frame, accent), 24 * 24 * 3 / 4);
}

// The round controls' symbols fill the frames they are fitted to (timer 25, share 27, menu 26
// points) in the accent colour; the route picker's glyph fills the picker, which is 27 points
// drawn 1.3 times larger.
TEST_F(WindowTest, TheRoundControlsSymbolsFillTheirFrames) {
    launchToMainScreen();
    openWindow();
    desktop_->redraw();
    const auto accent = platform::UIColor::colorWithRGBA(0xa7 / 255.0, 0xe2 / 255.0, 0xe5 / 255.0);
    // The rectangle around the accent-coloured pixels within `frame` and 6 points around it.
    auto ink = [&](CGRect frame) {
        const auto image = desktop_->snapshot();
        double left = 1e9, top = 1e9, right = -1, bottom = -1;
        for (double y = frame.origin.y - 6; y < frame.origin.y + frame.size.height + 6; ++y)
            for (double x = frame.origin.x - 6; x < frame.origin.x + frame.size.width + 6; ++x) {
                const CGPixel p = image->pixel(size_t(x), size_t(y));
                if (std::abs(p.red - accent.red * 255) < 8 && std::abs(p.green - accent.green * 255) < 8 &&
                    std::abs(p.blue - accent.blue * 255) < 8) {
                    left = std::min(left, x), top = std::min(top, y);
                    right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
                }
            }
        return CGRect{{left, top}, {std::max(0.0, right - left), std::max(0.0, bottom - top)}};
    };
    auto symbolView = [&](const std::string& control) {
        std::shared_ptr<platform::UIView> found;
        std::function<void(const std::shared_ptr<platform::UIView>&)> search = [&](const std::shared_ptr<platform::UIView>& view) {
            auto imageView = std::dynamic_pointer_cast<platform::UIImageView>(view);
            if (imageView && imageView->image() && imageView->image()->isSymbolImage()) found = view;
            for (const auto& child : view->subviews()) search(child);
        };
        if (auto view = find(control)) search(view);
        return found;
    };
    const struct {
        std::string control;
        double side;
    } cases[] = {{app::kTimerButton, 25}, {app::kShareButton, 27}, {app::kMenuButton, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        auto symbol = symbolView(c.control);
        ASSERT_TRUE(symbol);
        const CGRect frame = symbol->convertRectToView(symbol->bounds(), nullptr);
        ASSERT_NEAR(frame.size.width, c.side, 0.5);
        const CGRect drawn = ink(frame);
        EXPECT_NEAR(std::max(drawn.size.width, drawn.size.height), c.side, 2.5);
        EXPECT_GE(drawn.origin.x, frame.origin.x - 1);
        EXPECT_LE(drawn.origin.x + drawn.size.width, frame.origin.x + frame.size.width + 1);
        EXPECT_GE(drawn.origin.y, frame.origin.y - 1);
        EXPECT_LE(drawn.origin.y + drawn.size.height, frame.origin.y + frame.size.height + 1);
    }
    auto route = find(platform::kAudioOutputControl);
    ASSERT_TRUE(route);
    const CGRect frame = route->convertRectToView(route->bounds(), nullptr);
    EXPECT_NEAR(frame.size.width, 35.1, 0.5);
    const CGRect drawn = ink(frame);
    EXPECT_NEAR(std::max(drawn.size.width, drawn.size.height), 35.1, 2.5);
    EXPECT_NEAR(drawn.origin.x + drawn.size.width / 2, frame.origin.x + frame.size.width / 2, 1.5);
}

TEST_F(WindowTest, ALandscapeWindowShowsTwoColumns) {
    launchToMainScreen();
    openWindow();
    desktop_->sizeChanged({844, 390});
    advance(1);
    ASSERT_TRUE(waitForLogo());
    const auto snapshot = desktop_->snapshot();
    EXPECT_EQ(snapshot->width(), 844u);
    EXPECT_EQ(snapshot->height(), 390u);
    // The logo on the left, the now-playing line beside it on the right, both on screen.
    const CGRect logo = windowFrame(app::kStationLogoView);
    const CGRect nowPlaying = windowFrame(app::kNowPlayingGroup);
    EXPECT_LT(centre(logo).x, 422);
    EXPECT_GT(nowPlaying.origin.x, logo.origin.x + logo.size.width);
    EXPECT_LT(nowPlaying.origin.y, 390 / 2);
    expectNear(pixelAt(centre(logo)), kLogoColour, 0);
    auto label = stationNameLabel();
    ASSERT_TRUE(label);
    const CGRect name = label->convertRectToView(label->bounds(), nullptr);
    EXPECT_GT(name.origin.x, 422);
    EXPECT_GT(pixelsOfColour(name, label->textColor().value_or(platform::UIColor::colorWithWhite(0))), 40);
}

}  // namespace
}  // namespace apptest
