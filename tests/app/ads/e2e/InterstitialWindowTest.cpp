// The interstitial as a person meets it in the desktop window: the ad's close button shows over
// the ad's page, and a click on it closes the ad.
#include <chrono>

#include "AdsAppFixture.h"
#include "DisplayInput.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "app/screens/ScreenText.h"
#include "platform/ui/window/DesktopWindow.h"

namespace apptest {
namespace {

class InterstitialWindowTest : public AdsAppFixture {
protected:
    void TearDown() override {
        desktop_.reset();
        AdsAppFixture::TearDown();
    }
    platform::CGPixel shownAt(platform::CGPoint point) {
        desktop_->redraw();
        auto shot = desktop_->screenshot();
        if (!shot) return {};
        return shot->pixel(size_t(point.x * desktop_->scale()), size_t(point.y * desktop_->scale()));
    }
    std::shared_ptr<platform::DesktopWindow> desktop_;
};

TEST_F(InterstitialWindowTest, AClickOnTheCloseButtonOverTheAdsPageClosesIt) {
    launchAndAcceptConsent();
    ASSERT_TRUE(waitForLine("✅ Interstitial ad loaded successfully"));
    desktop_ = platform::DesktopWindow::make(app_.window, {});
    ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
    desktop_->start();
    auto shown = [&] {
        return std::dynamic_pointer_cast<GADFullScreenAdViewController>(app_.window->rootViewController()->presentedViewController());
    };
    // The third tap on a row shows the interstitial once the menu's sheet has gone.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tap(app::kMenuButton));
        ASSERT_TRUE(tap("Choice 1"));
        if (i < 2) advance(1);
    }
    // It slides up from the bottom edge: part way through, the screen above it still shows, the
    // ad's page below, moved with it. The main screen's background beside the artwork, and the
    // page's plain green left of its text, are the probes.
    const double height = app_.window->bounds().size.height;
    const platform::CGPoint upper{40, height * 0.2}, lower{40, height * 0.85};
    const platform::CGPixel screenSeen = shownAt(upper);
    ASSERT_TRUE(waitFor([&] { return shown() && shown()->isBeingPresented(); }));
    advance(0.15, 0.15);
    // With the clock held there, the page gets the real time it needs to draw.
    platform::CGPixel lowerWhileSliding;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((lowerWhileSliding = shownAt(lower)) == screenSeen && std::chrono::steady_clock::now() < end) pump();
    const platform::CGPixel upperWhileSliding = shownAt(upper);
    ASSERT_TRUE(shown()->isBeingPresented()) << "the slide is held half way";
    // Shown, and taking touches once its presentation has ended.
    ASSERT_TRUE(waitFor([&] {
        return shown() && !shown()->isBeingPresented() && shown()->view()->isUserInteractionEnabled() &&
               shown()->closeButton()->alpha() == 1.0;
    }));
    EXPECT_EQ(upperWhileSliding, screenSeen) << "the screen above the sliding ad";
    // The page has drawn by now: the same green below it while it slid.
    ASSERT_TRUE(waitFor([&] { return shownAt({40, height * 0.5}) != screenSeen; }, 30));
    EXPECT_EQ(lowerWhileSliding, shownAt({40, height * 0.5})) << "the ad's page slides with it";
    auto button = shown()->closeButton();
    const platform::CGRect frame = button->convertRectToView(button->bounds(), nullptr);
    const platform::CGPoint centre{CGRectGetMidX(frame), CGRectGetMidY(frame)};
    // The page is shown, and the button's cross over it: its centre differs from the page
    // beside it.
    ASSERT_TRUE(waitFor([&] { return desktop_->embeddedWidgets() >= 1; }));
    EXPECT_TRUE(waitFor([&] { return shownAt(centre) != shownAt({CGRectGetMaxX(frame) + 40, centre.y}); }, 30))
        << "the close button does not show over the page";

    ASSERT_TRUE(webtest::clickOnDesktopWindow(centre.x, centre.y));
    EXPECT_TRUE(waitForLine("✅ Ad dismissed, reloading a new one", 30));
    EXPECT_FALSE(app_.window->rootViewController()->presentedViewController());
}

}  // namespace
}  // namespace apptest
