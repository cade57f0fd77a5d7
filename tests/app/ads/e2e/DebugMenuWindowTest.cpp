// The ad SDK's debug menu as a developer reaches it in the application's window: two fingers
// (the pointer with Control) held on the banner open "Debug Options", whose alerts are answered
// with the pointer. One walk through it, a hold for each entry: creative preview keeps the
// server's token, troubleshooting makes the next banner send its debug signals, a bad-ad report
// posts the banner's diagnostic text and the inspector entry opens the inspector. Each time the
// menu must leave nothing over the banner.
#include "AdsAppFixture.h"
#include "DisplayInput.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "app/ads/BannerAdView.h"
#include "platform/net/URLComponents.h"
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
    // The decoded query items of a logged request.
    static std::map<std::string, std::string> queryOf(const devserver::LoggedRequest& request) {
        std::map<std::string, std::string> items;
        auto components = platform::URLComponents::fromString("http://h/?" + request.query);
        if (!components) return items;
        for (const auto& item : components->queryItems().value_or(std::vector<platform::URLQueryItem>{}))
            items[item.name] = item.value.value_or("");
        return items;
    }
    // True when a press at the banner's centre reaches the banner: nothing left over it.
    bool bannerUncovered() {
        auto banner = find(app::kBannerIdentifier);
        if (!banner) return false;
        const auto frame = banner->convertRectToView(banner->bounds(), nullptr);
        const platform::CGPoint centre{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
        auto hit = app_.window->hitTest(centre, nullptr);
        return hit && hit->isDescendantOfView(banner.get());
    }
    // The menu has gone with every alert it showed.
    bool menuGone() {
        return waitFor([&] { return top() == app_.window->rootViewController() && bannerUncovered(); }, 10);
    }

    std::shared_ptr<platform::DesktopWindow> desktop_;
};

// The developer's two fingers as they reach the window: the pointer pressed with Control on the
// banner's page, through the X server, and held until the menu shows.
TEST_F(DebugMenuWindowTest, TwoFingersHeldOnTheBannersPageInTheWindowOpenTheDebugMenu) {
    launchAndAcceptConsent();
    ASSERT_TRUE(waitForLine("Banner ad loaded successfully"));
    desktop_ = platform::DesktopWindow::make(app_.window, {});
    ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
    desktop_->start();
    auto banner = find(app::kBannerIdentifier);
    ASSERT_TRUE(banner);
    ASSERT_TRUE(waitFor([&] { return desktop_->embeddedWidgets() >= 1; }));
    const auto frame = banner->convertRectToView(banner->bounds(), nullptr);
    ASSERT_TRUE(webtest::pressTwoFingersOnDesktopWindow(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    // Waiting moves the clock on while the fingers stay down.
    auto menu = alertTitled("Debug Options");
    webtest::liftTwoFingers();
    ASSERT_TRUE(menu) << "no debug menu after the hold";
    std::vector<std::string> entries;
    for (const auto& action : menu->actions()) entries.push_back(action.title);
    EXPECT_EQ(entries, (std::vector<std::string>{"Ad Information", "Creative Preview", "Troubleshooting",
                                                 "Open ad inspector", "Ad inspector settings", "Dismiss"}));
}

TEST_F(DebugMenuWindowTest, TwoFingersOnTheBannerOpenTheDebugMenuAndEachOfItsTools) {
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
    EXPECT_EQ(menu->message(), "");
    std::vector<std::string> entries;
    for (const auto& action : menu->actions()) entries.push_back(action.title);
    EXPECT_EQ(entries, (std::vector<std::string>{"Ad Information", "Creative Preview", "Troubleshooting",
                                                 "Open ad inspector", "Ad inspector settings", "Dismiss"}));
    menu.reset();
    click("Creative Preview");
    ASSERT_TRUE(alertTitled("The device is successfully linked for creative preview."));
    ASSERT_EQ(requestCount("/daz/inAppPreview"), 1u);
    EXPECT_EQ(queryOf(env_->server().requests("/daz/inAppPreview").front()),
              (std::map<std::string, std::string>{{"linkedDeviceId", kDevice}}));
    EXPECT_EQ(GADApplication::sharedInstance()->inAppPreviewCreativeToken(), std::string("preview-") + kDevice);
    click("Dismiss");
    ASSERT_TRUE(menuGone()) << "the menu stayed after creative preview";

    // Troubleshooting: the device is linked, and the next banner sends its debug signals.
    menu = holdOnBanner();
    ASSERT_TRUE(menu) << "no debug menu after the second hold";
    EXPECT_EQ(menu->message(), "Creative preview is enabled.\nDebug device is linked to Vo Zurodiz.");
    menu.reset();
    click("Troubleshooting");
    ASSERT_TRUE(alertTitled("The device is successfully linked for troubleshooting."));
    EXPECT_TRUE(GADApplication::sharedInstance()->troubleShootingEnabled());
    click("Dismiss");
    ASSERT_TRUE(menuGone()) << "the menu stayed after troubleshooting";
    EXPECT_EQ(requestCount("/daz/sendDebugData"), 0u);
    // The banner refreshes after its 60 s: the clock goes there in coarse steps (in fine ones a busy
    // machine spends minutes on the way), then moves finely while the refresh's real work runs.
    const size_t requestsBefore = adRequests().size();
    for (int step = 0; step < 150 && adRequests().size() == requestsBefore; ++step) advance(0.5, 0.5);
    ASSERT_GT(adRequests().size(), requestsBefore) << "no refresh";
    ASSERT_TRUE(waitFor([&] { return requestCount("/daz/sendDebugData") >= 1; }, 120)) << "no debug signals after a refresh";
    const auto ping = queryOf(env_->server().requests("/daz/sendDebugData").front());
    EXPECT_EQ(ping.count("adSlotPath"), 0u);
    EXPECT_EQ(ping.count("linkedDeviceId") ? ping.at("linkedDeviceId") : "", kDevice);
    auto signals = platform::Value::fromJSON(ping.count("debugData") ? ping.at("debugData") : "");
    ASSERT_TRUE(signals.ok());
    ASSERT_TRUE(signals->find("creative"));
    EXPECT_EQ(signals->find("creative")->stringValue(), "local-banner");

    // The bad-ad report of the banner's diagnostic text.
    menu = holdOnBanner();
    ASSERT_TRUE(menu) << "no debug menu after the third hold";
    EXPECT_EQ(menu->message(),
              "Troubleshooting mode is enabled.\nCreative preview is enabled.\nDebug device is linked to Vo Zurodiz.");
    menu.reset();
    click("Ad Information");
    auto information = alertTitled("Debug Ad Information");
    ASSERT_TRUE(information);
    const std::string diagnostic = information->message();
    information.reset();
    EXPECT_EQ(diagnostic.rfind("Local banner creative, request ", 0), 0u) << diagnostic;
    click("Report");
    ASSERT_TRUE(menuGone()) << "the menu stayed after the report";
    ASSERT_TRUE(waitFor([&] { return requestCount("/s/reportAd") == 1; }, 10));
    const auto report = env_->server().requests("/s/reportAd").front();
    EXPECT_EQ(report.method, "POST");
    const std::string* type = platform::headerValue(report.headers, "Content-Type");
    EXPECT_EQ(type ? *type : "", "application/json");
    auto reported = platform::Value::fromJSON(report.body);
    ASSERT_TRUE(reported.ok()) << report.body;
    ASSERT_TRUE(reported->isDictionary());
    EXPECT_EQ(reported->asDictionary()->size(), 1u);
    ASSERT_TRUE(reported->find("debugHeader"));
    EXPECT_EQ(reported->find("debugHeader")->stringValue(), diagnostic);

    // The inspector, allowed on the linked device, opens once the menu has gone; its close
    // button gives the banner back.
    menu = holdOnBanner();
    ASSERT_TRUE(menu) << "no debug menu after the fourth hold";
    menu.reset();
    click("Open ad inspector");
    const auto inspector = GADInspector::sharedInstance();
    ASSERT_TRUE(waitFor([&] { return top() == inspector->fullScreenViewController() && !top()->isBeingPresented(); }, 10))
        << "the inspector did not open";
    EXPECT_TRUE(inspector->isOpen());
    click(kGADInspectorCloseButtonLabel);
    ASSERT_TRUE(menuGone()) << "the inspector stayed";
    EXPECT_FALSE(inspector->isOpen());

    // And the menu still opens after all that.
    ASSERT_TRUE(holdOnBanner()) << "no debug menu after the inspector";
    click("Dismiss");
    EXPECT_TRUE(menuGone());
}

}  // namespace
}  // namespace apptest
