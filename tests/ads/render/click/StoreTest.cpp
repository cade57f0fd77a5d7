// The in-app store monitor's product sheet: the product identifier, the fallback URL and the
// one click of each open. The test bundle names no store host, so every product load fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ClickRecorder.h"
#include "ErrorReports.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADInAppStoreMonitor.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/sheets/SKStoreProductViewController.h"
#include "platform/ui/kit/UIView.h"

namespace {

using namespace platform;
using clicktest::NotificationRecorder;
using clicktest::openedURLs;

class Store : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        window_ = makeWindow(makeScene());
        adView_ = clicktest::addAdView(window_);
        provider_->updateView(adView_);
        // Accepts whatever URL it is given, so a fallback that is asked for does open and appears
        // in openedURLs().
        UIApplication::sharedApplication()->setURLHandler([](const std::string&) { return true; });
        pump();
    }
    void TearDown() override {
        // The settings are one shared instance: without the reset, an entry such as
        // fallback_if_iap_dismissed would reach the next test.
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
    std::shared_ptr<GADInAppStoreMonitor> makeMonitor(bool touched, Value::Dictionary storeKitParameters = {}) {
        auto protection = GADClickProtection::make(ad_, adView_, true, std::nullopt);
        // The tap follows the making of the click protection, so the protection is already there
        // when the touch arrives.
        if (touched) window_->tap(CGPoint{160, 25});
        return GADInAppStoreMonitor::make(ad_, adView_, page_, protection, storeKitParameters, false);
    }
    void send(const std::string& raru) {
        handler_->handleActionURLRequest(URLRequest(*URL::fromString("raru://sdk/" + raru)));
        pump();
    }
    // Lets every transition and the failing loads finish.
    void settle() {
        // Pumps after each second instead of once after five, so that work started by one step can
        // be timed by the next.
        for (int i = 0; i < 5; ++i) {
            clock_->advance(1);
            pump();
        }
    }
    std::shared_ptr<UIViewController> shown() const { return window_->rootViewController()->presentedViewController(); }

    // The order of these members matters: ad_ is built from provider_, handler_ from page_ and
    // clicks_ from ad_, and members are initialised in the order of declaration.
    std::shared_ptr<GADRootViewControllerProvider> provider_ = GADRootViewControllerProvider::make();
    std::shared_ptr<GADAdContent> ad_ = std::make_shared<GADAdContent>(GADEventContext::rootContext(), provider_);
    std::shared_ptr<clicktest::RecordingPage> page_ = std::make_shared<clicktest::RecordingPage>();
    std::shared_ptr<GADActionURLHandler> handler_ = GADActionURLHandler::make(page_);
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> adView_;
    NotificationRecorder clicks_{"com.zivire.ad.click.did", ad_};
};

TEST_F(Store, WithoutAProductIdentifierNothingShows) {
    auto monitor = makeMonitor(true);
    adstest::ErrorReports errors;
    send("open?a=in_app_store&u=https%3A%2F%2Flanding.example%2Ff");
    // The URL in u does not make up for the missing product: the action ends in this error, with
    // no sheet and no click.
    EXPECT_EQ(errors.count("Cannot open app store with an empty product ID."), 1u);
    EXPECT_FALSE(shown());
    EXPECT_EQ(clicks_.count(), 0u);
}

TEST_F(Store, TheIdentifierOfTheGroupOpensTheSheetWithOneClick) {
    auto monitor = makeMonitor(true, {{"fullscreen_params", Value::dictionary({{"id", "1234"}})}});
    send("open?a=in_app_store");
    auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(shown());
    ASSERT_TRUE(sheet);
    // The group holds the identifier as the string "1234"; the sheet receives it as a 64-bit
    // integer.
    EXPECT_EQ(sheet->productParameters(), (Value::Dictionary{{"id", Value(static_cast<int64_t>(1234))}}));
    settle();
    ASSERT_EQ(clicks_.count(), 1u);
    EXPECT_EQ(clicks_.withoutTimestamp(0), (Value::Dictionary{{"url", "iTunesApp:1234"}}));
    ASSERT_FALSE(page_->events.empty());
    EXPECT_EQ(page_->events.front(), "onAppStoreOpen");
}

TEST_F(Store, AProductIdentifierNoURLMayHoldIsClickedWithoutAURL) {
    auto monitor = makeMonitor(true);
    // %20 decodes to a space, so the identifier is "1 2". The sheet still shows, but no iTunesApp:
    // URL can hold it, and the click goes out without a url entry.
    send("open?a=in_app_store&product_id=1%202");
    EXPECT_TRUE(std::dynamic_pointer_cast<SKStoreProductViewController>(shown()));
    settle();
    ASSERT_EQ(clicks_.count(), 1u);
    EXPECT_EQ(clicks_.withoutTimestamp(0), Value::Dictionary{});
}

TEST_F(Store, ASheetFailingWhileShownOpensTheFallbackWithoutASecondClick) {
    auto monitor = makeMonitor(true);
    send("open?a=in_app_store&product_id=42&u=https%3A%2F%2Flanding.example%2Ff");
    settle();
    // The sheet was already up and its click counted when the load failed, so opening the fallback
    // leaves the count at 1.
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"https://landing.example/f"}));
    EXPECT_EQ(clicks_.count(), 1u);
    EXPECT_FALSE(shown());
    EXPECT_EQ(page_->events, (std::vector<std::string>{"onAppStoreOpen", "onAppStoreClose"}));
}

TEST_F(Store, WaitingForAFailingLoadShowsNothingAndFallsBackOnlyWhenAsked) {
    struct Case {
        bool fallbackIfDismissed;
        std::vector<std::string> opened;
        size_t clicks;
    };
    for (const Case& c : {Case{false, {}, 0}, Case{true, {"https://landing.example/f"}, 1}}) {
        SCOPED_TRACE(c.fallbackIfDismissed);
        UIApplication::sharedApplication()->reset();
        UIApplication::sharedApplication()->setURLHandler([](const std::string&) { return true; });
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"fallback_if_iap_dismissed", Value(c.fallbackIfDismissed)}});
        // clicks_ counts across both rounds, so each round compares with the count it started
        // from.
        size_t clicksBefore = clicks_.count();
        auto monitor = makeMonitor(true);
        // wait_for_fetch=1 holds the sheet back until the product has loaded; here the load fails,
        // so there is nothing to present.
        send("open?a=in_app_store&product_id=42&wait_for_fetch=1&u=https%3A%2F%2Flanding.example%2Ff");
        settle();
        EXPECT_FALSE(shown());
        EXPECT_EQ(openedURLs(), c.opened);
        EXPECT_EQ(clicks_.count() - clicksBefore, c.clicks);
    }
}

TEST_F(Store, BeforeAnyTouchTheStoreStaysClosed) {
    auto monitor = makeMonitor(false);
    send("open?a=in_app_store&product_id=42");
    EXPECT_FALSE(shown());
    EXPECT_EQ(clicks_.count(), 0u);
}

TEST_F(Store, ParametersAreNormalisedAndGroupsFallBackToGeneral) {
    Value::Dictionary storeKit{{"gen_params", Value::dictionary({{"adNetworkVersion", "4.0"}})}};
    // The storeKit dictionary has no fullscreen_params, so the lookup falls back to gen_params.
    EXPECT_EQ(GADStoreKitParametersForGroup(storeKit, "fullscreen_params"), (Value::Dictionary{{"adNetworkVersion", "4.0"}}));
    EXPECT_TRUE(GADStoreKitParametersForGroup({}, "overlay_params").empty());
    // Normalising drops app_store_unique_id, puts the nonce in upper case and leaves id as it was.
    EXPECT_EQ(GADNormalizeStoreKitParameters({{"app_store_unique_id", "u1"},
                                              {"adNetworkNonce", "68753a44-4d6f-1226-9c60-0050e4c00067"},
                                              {"id", "7"}}),
              (Value::Dictionary{{"adNetworkNonce", "68753A44-4D6F-1226-9C60-0050E4C00067"}, {"id", "7"}}));
    // A nonce that does not parse as a UUID is left out, and the other entries do not depend on
    // it.
    EXPECT_EQ(GADNormalizeStoreKitParameters({{"adNetworkNonce", "not a uuid"}}), Value::Dictionary{});
}

}  // namespace
