// The banner as a person sees it: once the consent form is accepted, the creative's own pixels
// fill the 320 x 50 slot of the main screen in the desktop window.
#include "AdsAppFixture.h"
#include "app/ads/BannerAdView.h"
#include "platform/ui/window/DesktopWindow.h"

namespace apptest {
namespace {

// The devserver's banner creative is #1e88e5 behind white text in its middle.
const platform::CGPixel kCreativeColour{0x1e, 0x88, 0xe5, 255};

bool near(platform::CGPixel a, platform::CGPixel b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

class BannerWindowTest : public AdsAppFixture {
protected:
    void TearDown() override {
        desktop_.reset();
        AdsAppFixture::TearDown();
    }
    std::shared_ptr<platform::DesktopWindow> desktop_;
};

TEST_F(BannerWindowTest, TheBannerSlotShowsTheCreative) {
    launchAndAcceptConsent();
    ASSERT_TRUE(waitForLine("Banner ad loaded successfully"));
    desktop_ = platform::DesktopWindow::make(app_.window, {});
    ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
    desktop_->start();
    auto banner = find(app::kBannerIdentifier);
    ASSERT_TRUE(banner);
    const auto frame = banner->convertRectToView(banner->bounds(), nullptr);
    EXPECT_EQ(frame.size.width, 320);
    EXPECT_EQ(frame.size.height, 50);
    // Left of the creative's centred text, and near its right end.
    const platform::CGPoint probes[] = {{frame.origin.x + 12, frame.origin.y + 25},
                                        {frame.origin.x + 305, frame.origin.y + 10}};
    const double scale = desktop_->scale();
    std::shared_ptr<const platform::CGImage> shot;
    EXPECT_TRUE(waitFor([&] {
        desktop_->redraw();
        shot = desktop_->screenshot();
        if (!shot) return false;
        for (const auto& p : probes)
            if (!near(shot->pixel(size_t(p.x * scale), size_t(p.y * scale)), kCreativeColour, 3)) return false;
        return true;
    })) << "the creative's colour in the banner slot";
    // And no further: the creative keeps to the slot's 320 x 50.
    ASSERT_TRUE(shot);
    const platform::CGPoint outside[] = {{frame.origin.x + 160, frame.origin.y - 3},
                                         {frame.origin.x + 160, frame.origin.y + 53},
                                         {frame.origin.x - 3, frame.origin.y + 25},
                                         {frame.origin.x + 323, frame.origin.y + 25}};
    for (const auto& p : outside)
        if (p.x >= 0 && p.y >= 0)
            EXPECT_FALSE(near(shot->pixel(size_t(p.x * scale), size_t(p.y * scale)), kCreativeColour, 3)) << p.x << ", " << p.y;
}

// No fill: the one request's failure is printed with the SDK's description, and the screen's
// later updates (play, pause) send no request of their own.
TEST_F(BannerWindowTest, AFailedLoadIsPrintedOnceAndTheScreensUpdatesSendNoRequest) {
    control("POST", "/adserver/control/answer",
            R"({"ad_unit": "zv-app-pub-0000000000000000/sonvale-banner", "answer": "nofill"})");
    launchAndAcceptConsent();
    ASSERT_TRUE(waitFor([&] { return !console_->linesStartingWith(app::kBannerFailedPrefix).empty(); }));
    ASSERT_TRUE(waitUntilPlaying());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(tap(app::kPlayPauseButton));
        advance(1);
    }
    // A request of the SDK's takes a while to reach the server; give one the time, short of the
    // banner's refresh.
    for (int i = 0; i < 60 && decodedAdRequests("banner").size() == 1; ++i) {
        advance(0.25);
        pumpUntil([] { return false; }, 0.1);
    }
    EXPECT_EQ(console_->linesStartingWith(app::kBannerFailedPrefix),
              std::vector<std::string>{"Banner ad failed to load with error: Request Error: No ad to show."});
    EXPECT_EQ(decodedAdRequests("banner").size(), 1u);
    EXPECT_FALSE(printed(app::kBannerLoadedLine));
}

}  // namespace
}  // namespace apptest
