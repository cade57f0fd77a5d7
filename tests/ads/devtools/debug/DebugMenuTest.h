/*
 * Brings shared state to a known start and drives the menu the way a developer would. Settings,
 * stored keys, application flags and devserver answers outlive a test, so SetUp writes them afresh
 * and TearDown restores the ones that could disturb other tests. A test opens the menu with
 * openMenu() or choose(), which keep it in one field, and then follows the alerts with
 * waitForAlert(). The waiting helpers rest on waitFor(), which pumps the app and moves the virtual
 * clock; without it nothing on screen advances.
 */
#pragma once
// Shared fixture of the debug menu tests: a headless window on the virtual clock, the developer
// settings pointing at the in-process devserver, a known debug device, and helpers that open the
// menu, wait for an alert and choose its entries.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "AdsUITest.h"
#include "PageRoadSupport.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/devtools/debug/GADDebugOptionsViewController.h"
#include "platform/ui/kit/UIAlertController.h"

namespace debugmenutest {

// Upper-case and 36 characters long, the same form that the tests expect of an identifier the menu
// makes itself.
inline constexpr const char* kDevice = "0E1D3A52-7C44-4B6A-9F0B-5D1E2C3B4A59";
inline constexpr const char* kAdUnit = "/6499/example/banner";

class DebugMenuTest : public adstest::AdsUITest {
protected:
    // The base class goes first because the window and clock come from it. Settings return to
    // their defaults before the test URLs are put on top; the other order would wipe the URLs.
    void SetUp() override {
        adstest::AdsUITest::SetUp();
        GADSettings::sharedInstance()->resetToDefaults();
        const std::string base = pageroad::server().baseURL();
        pageroad::setSettings({{"allow_early_networking_before_init", platform::Value(true)},
                               {"in_app_preview_status_url", platform::Value(base + "/daz/inAppPreview")},
                               {"debug_device_linking_url", platform::Value(base + "/daz/linkDevice")},
                               {"debug_signal_status_url", platform::Value(base + "/daz/debugSignals")},
                               {"debug_signal_data_url", platform::Value(base + "/daz/sendDebugData")},
                               {"bad_ad_reporting_url", platform::Value(base + "/s/reportAd")}});
        pageroad::control("POST", "/daz/control/debug-devices", R"({"linked": []})");
        for (const char* path : {"/daz/inAppPreview", "/daz/debugSignals", "/daz/sendDebugData", "/s/reportAd"})
            pageroad::control("POST", "/daz/control/answer", std::string(R"({"path": ")") + path + "\"}");
        // Comes after the control posts, so the request counts in a test begin at zero.
        pageroad::server().clearLog();
        GADSQLStorage::sharedInstance()->setString(kDevice, "debug_device_identifier");
        GADSQLStorage::sharedInstance()->setString("", "debug_mode_ad_unit_id");
        const auto& application = GADApplication::sharedInstance();
        application->setTroubleShootingEnabled(false);
        application->setInAppPreviewCreativeToken("");
        application->setDebugDeviceIsLinked(false);
        application->setAppLevelTestMode(false);
        // The observer captures this fixture, so TearDown has to remove it before the object goes
        // away.
        GADSetErrorEventObserverForTesting([this](const std::string& message) { errorEvents.push_back(message); });
        window = makeWindow(makeScene());
    }
    void TearDown() override {
        GADSetErrorEventObserverForTesting(nullptr);
        GADApplication::sharedInstance()->setAppLevelTestMode(false);
        GADSettings::sharedInstance()->resetToDefaults();
        adstest::AdsUITest::TearDown();
    }

    // Moves the virtual clock in small steps while pumping, until the condition holds (bounded
    // in real time: the devserver answers on its own time).
    bool waitFor(const std::function<bool()>& condition, double seconds = 20) {
        // The limit is real time, while the app sees 0.05 virtual seconds per turn. How much
        // virtual time passes within the limit depends on how fast the turns run. The condition is
        // tested before the limit, so one that already holds returns true without pumping.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pump();
            clock_->advance(0.05);
        }
        return true;
    }
    std::shared_ptr<platform::UIViewController> top() const {
        return GADTopPresentedViewController(window->rootViewController());
    }
    // Null when the topmost controller is something other than an alert, such as the menu itself
    // or the inspector.
    std::shared_ptr<platform::UIAlertController> alert() const {
        return std::dynamic_pointer_cast<platform::UIAlertController>(top());
    }
    // The alert titled so, once it is shown and its presentation has ended.
    std::shared_ptr<platform::UIAlertController> waitForAlert(const std::string& title) {
        std::shared_ptr<platform::UIAlertController> shown;
        // Looks the alert up again on each turn, because one alert can replace another while
        // waiting. A timeout with a different title on top gives null.
        waitFor([&] {
            shown = alert();
            return shown && shown->alertTitle() == title && !shown->isBeingPresented();
        });
        return shown && shown->alertTitle() == title ? shown : nullptr;
    }
    // Presents without animation and returns before any pumping, so a caller can still set a
    // delegate.
    std::shared_ptr<GADDebugOptionsViewController> openMenu(std::optional<std::string> dialog = "creative 42 / line 7") {
        menu = GADDebugOptionsViewController::make(nullptr, std::string(kAdUnit), std::move(dialog));
        window->rootViewController()->presentViewController(menu, false);
        return menu;
    }
    // Opens the menu and chooses one of its entries.
    void choose(const std::string& entry) {
        // Reuses a menu that is already open, so a test that wants a fresh one resets the field
        // first. A failed assertion here leaves only this helper; the calling test runs on.
        if (!menu) openMenu();
        auto shown = waitForAlert("Debug Options");
        ASSERT_TRUE(shown) << "no menu";
        ASSERT_TRUE(shown->tapActionWithTitle(entry)) << entry;
    }
    // True as well when no menu was opened, or when the field has been reset.
    bool menuGone() const { return !menu || !menu->presentingViewController(); }
    std::vector<std::string> openedURLs() const {
        std::vector<std::string> urls;
        for (const auto& request : platform::UIApplication::sharedApplication()->openedURLs()) urls.push_back(request.url);
        return urls;
    }
    // Builds the message through Value, so quotes inside a body such as {"gct":"x"} are escaped
    // properly; joining strings would break the JSON.
    static void answer(const std::string& path, int status, const std::string& body) {
        pageroad::control("POST", "/daz/control/answer",
                          platform::Value(platform::Value::Dictionary{{"path", platform::Value(path)},
                                                                      {"status", platform::Value(static_cast<int64_t>(status))},
                                                                      {"body", platform::Value(body)}})
                              .toJSON());
    }

    std::shared_ptr<platform::UIWindow> window;
    // Empty means that the next choose() opens a new menu.
    std::shared_ptr<GADDebugOptionsViewController> menu;
    std::vector<std::string> errorEvents;
};

}  // namespace debugmenutest
