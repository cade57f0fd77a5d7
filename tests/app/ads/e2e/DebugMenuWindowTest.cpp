// The ad SDK's debug menu as a developer reaches it in the application's window: two fingers
// (the pointer with Control) held on the banner open "Debug Options", whose alerts are answered
// with the pointer; creative preview links the device at the devserver's developer endpoints
// and keeps the server's token.
#include "AdsAppFixture.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/ui/GADMainWindow.h"
#include "app/ads/BannerAdView.h"
#include "platform/ui/kit/ControlLookup.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/window/DesktopWindow.h"

namespace apptest {
namespace {

constexpr const char* kDevice = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

class DebugMenuWindowTest : public AdsAppFixture {
protected:
    void TearDown() override {
        if (desktop_) desktop_->stop();
        desktop_.reset();
        AdsAppFixture::TearDown();
    }
    std::shared_ptr<platform::UIViewController> top() const {
        return GADTopPresentedViewController(app_.window->rootViewController());
    }
    std::shared_ptr<platform::UIAlertController> alertTitled(const std::string& title) {
        std::shared_ptr<platform::UIAlertController> shown;
        waitFor(
            [&] {
                shown = std::dynamic_pointer_cast<platform::UIAlertController>(top());
                return shown && shown->alertTitle() == title && !shown->isBeingPresented();
            },
            30);
        return shown && shown->alertTitle() == title ? shown : nullptr;
    }
    // Holds two fingers (the pointer with Control) on the banner until the menu is up.
    std::shared_ptr<platform::UIAlertController> holdOnBanner() {
        auto banner = find(app::kBannerIdentifier);
        if (!banner) return nullptr;
        const auto frame = banner->convertRectToView(banner->bounds(), nullptr);
        const platform::CGPoint centre{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
        desktop_->mouseDown(centre, platform::DesktopWindow::Fingers::Two);
        advance(2.2);
        desktop_->mouseUp(centre);
        return alertTitled("Debug Options");
    }
    // A click with the pointer on the alert's button of that title.
    void click(const std::string& title) {
        auto button = platform::findControlNamed(*app_.window, title);
        ASSERT_TRUE(button) << title;
        const auto frame = button->convertRectToView(button->bounds(), nullptr);
        const platform::CGPoint centre{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
        desktop_->mouseDown(centre);
        desktop_->mouseUp(centre);
    }
    size_t requestCount(const std::string& path) const { return env_->server().requestCount(path); }

    std::shared_ptr<platform::DesktopWindow> desktop_;
};

TEST_F(DebugMenuWindowTest, TwoFingersOnTheBannerOpenTheDebugMenuAndCreativePreviewLinksTheDevice) {
    launchAndAcceptConsent();
    ASSERT_TRUE(waitForLine("Banner ad loaded successfully"));
    desktop_ = platform::DesktopWindow::make(app_.window, {});
    ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
    desktop_->start();
    GADSQLStorage::sharedInstance()->setString(kDevice, "debug_device_identifier");
    control("POST", "/daz/control/debug-devices",
            std::string(R"({"linked": [{"linkedDeviceId": ")") + kDevice + R"(", "adSlotPath": ""}]})");

    // Creative preview: the server's token.
    // No alert is kept here: the presenter of a shown controller lives as long as it does.
    ASSERT_TRUE(holdOnBanner()) << "no debug menu after the hold";
    click("Creative Preview");
    ASSERT_TRUE(alertTitled("The device is successfully linked for creative preview."));
    EXPECT_EQ(requestCount("/daz/inAppPreview"), 1u);
    EXPECT_EQ(GADApplication::sharedInstance()->inAppPreviewCreativeToken(), std::string("preview-") + kDevice);
    click("Dismiss");
    EXPECT_TRUE(waitFor([&] { return !std::dynamic_pointer_cast<platform::UIAlertController>(top()); }, 5));
}

}  // namespace
}  // namespace apptest
