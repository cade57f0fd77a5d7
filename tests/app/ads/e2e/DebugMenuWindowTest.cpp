// The ad SDK's debug menu as a developer reaches it in the application's window: two fingers
// (the pointer with Control) held on the banner open "Debug Options", whose alerts are answered
// with the pointer. Creative preview and troubleshooting link the device at the devserver's
// developer endpoints, the next banner sends its debug signals, a bad-ad report posts the
// banner's diagnostic text and the inspector entry opens the inspector.
#include "AdsAppFixture.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/devtools/inspector/GADInspector.h"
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

TEST_F(DebugMenuWindowTest, TwoFingersOnTheBannerOpenTheDebugMenuAndItsTools) {
    launchAndAcceptConsent();
    ASSERT_TRUE(waitForLine("Banner ad loaded successfully"));
    desktop_ = platform::DesktopWindow::make(app_.window, {});
    ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
    desktop_->start();
    GADSQLStorage::sharedInstance()->setString(kDevice, "debug_device_identifier");
    control("POST", "/daz/control/debug-devices",
            std::string(R"({"linked": [{"linkedDeviceId": ")") + kDevice + R"(", "adSlotPath": ""}]})");

    // Creative preview: the server's token.
    auto menu = holdOnBanner();
    ASSERT_TRUE(menu) << "no debug menu after the hold";
    click("Creative Preview");
    auto linked = alertTitled("The device is successfully linked for creative preview.");
    ASSERT_TRUE(linked);
    EXPECT_EQ(requestCount("/daz/inAppPreview"), 1u);
    EXPECT_EQ(GADApplication::sharedInstance()->inAppPreviewCreativeToken(), std::string("preview-") + kDevice);
    click("Dismiss");

    // Troubleshooting: the device is linked, and the next banner sends its debug signals.
    ASSERT_TRUE(holdOnBanner());
    click("Troubleshooting");
    ASSERT_TRUE(alertTitled("The device is successfully linked for troubleshooting."));
    EXPECT_TRUE(GADApplication::sharedInstance()->troubleShootingEnabled());
    click("Dismiss");
    ASSERT_TRUE(waitFor([&] { return requestCount("/daz/sendDebugData") >= 1; }, 120)) << "no debug signals after a refresh";
    const auto ping = env_->server().requests("/daz/sendDebugData").front();
    EXPECT_NE(ping.query.find("local-banner"), std::string::npos) << ping.query;
    EXPECT_NE(ping.query.find(std::string("linkedDeviceId=") + kDevice), std::string::npos) << ping.query;

    // The bad-ad report of the banner's diagnostic text.
    ASSERT_TRUE(holdOnBanner());
    click("Ad Information");
    auto information = alertTitled("Debug Ad Information");
    ASSERT_TRUE(information);
    EXPECT_EQ(information->message().rfind("Local banner creative, request ", 0), 0u) << information->message();
    click("Report");
    ASSERT_TRUE(waitFor([&] { return requestCount("/s/reportAd") == 1; }));
    const auto report = platform::Value::fromJSON(env_->server().requests("/s/reportAd").front().body);
    ASSERT_TRUE(report);
    EXPECT_EQ(report.value().find("debugHeader")->stringValue(), information->message());

    // The inspector, allowed on a linked device.
    ASSERT_TRUE(holdOnBanner());
    click("Open ad inspector");
    EXPECT_TRUE(waitFor([&] { return top() == GADInspector::sharedInstance()->fullScreenViewController(); }, 30))
        << "the inspector did not open";
}

}  // namespace
}  // namespace apptest
