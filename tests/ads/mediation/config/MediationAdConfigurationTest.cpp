// The configuration objects handed to new-protocol adapters.

#include <gtest/gtest.h>

#include "AdsUITest.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/registry/GADMediationCredentials.h"
#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

using platform::Value;

// Checks what an adapter can read from the configuration object it is handed: the server's
// entries, credentials, extras, banner size, test mode and the view controller to present from.
// Most tests build a configuration directly, with null for the parts they don't need. The size and
// server entries are given at construction, while the view controller provider is set afterwards
// and test mode follows the shared application object. The test that needs a real window uses the
// UI fixture, and the others run without one.
TEST(MediationAdConfiguration, ReadsBidResponseAndWatermarkFromTheServerConfiguration) {
    auto credentials = std::make_shared<GADMediationCredentials>(1, Value::Dictionary{{"app_id", Value("A")}});
    GADMediationInterstitialAdConfiguration configuration(
        {{"bid_response", Value("bid")}, {"watermark", Value("AAEC")}}, nullptr, credentials, nullptr);
    EXPECT_EQ(configuration.bidResponse(), "bid");
    // The watermark arrives as base64 text and is read as bytes: "AAEC" holds the sextets 0, 0, 4,
    // 2, which regroup into the bytes 0, 1, 2.
    EXPECT_EQ(configuration.watermark(), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(configuration.credentials()->format(), 1);
    EXPECT_EQ(configuration.credentials()->settings(), (Value::Dictionary{{"app_id", Value("A")}}));
    EXPECT_EQ(configuration.extras(), nullptr);
}

// Adds nothing to the UI fixture; it gives the window test its own suite name, as gtest doesn't
// allow TEST and TEST_F to share one.
class MediationAdConfigurationInAWindow : public adstest::AdsUITest {};

TEST_F(MediationAdConfigurationInAWindow, TopViewControllerIsNoneUntilAProviderIsSet) {
    auto window = makeWindow(makeScene());
    auto adView = platform::UIView::make(platform::CGRectMake(0, 0, 320, 480));
    window->addSubview(adView);
    GADMediationRewardedAdConfiguration configuration({}, nullptr, nullptr, nullptr);
    // With no provider set, both getters must answer null rather than fail, even though a window
    // with a view is already on hand.
    EXPECT_EQ(configuration.topViewController(), nullptr);
    EXPECT_EQ(configuration.viewControllerProvider(), nullptr);

    auto provider = GADRootViewControllerProvider::make();
    // The provider is told of the ad view once that view is in the window, and it is through the
    // view that the window's root view controller is found.
    provider->updateView(adView);
    configuration.setViewControllerProvider(provider);
    EXPECT_EQ(configuration.topViewController(), window->rootViewController());
}

TEST(MediationAdConfiguration, TestRequestFollowsTheSDKTestModeAtEachCall) {
    GADMediationAppOpenAdConfiguration configuration({}, nullptr, nullptr, nullptr);
    // The mode is a process-wide flag, so the test sets its starting value instead of assuming it.
    // One configuration object is used throughout: a value copied at construction would fail the
    // second check.
    GADApplication::sharedInstance()->setAppLevelTestMode(false);
    EXPECT_FALSE(configuration.isTestRequest());
    GADApplication::sharedInstance()->setAppLevelTestMode(true);
    EXPECT_TRUE(configuration.isTestRequest());
    // Besides checking the way back, this leaves the shared flag off for the tests that run after
    // it.
    GADApplication::sharedInstance()->setAppLevelTestMode(false);
    EXPECT_FALSE(configuration.isTestRequest());
}

TEST(MediationAdConfiguration, BannerKeepsItsSize) {
    // The first argument is the ad size, written as width and height followed by the flags; the
    // server's entries come second here, unlike in the other configurations.
    GADMediationBannerAdConfiguration configuration({{320, 50}, 0}, {}, nullptr, nullptr, nullptr);
    EXPECT_EQ(configuration.adSize().size.width, 320);
    EXPECT_EQ(configuration.adSize().size.height, 50);
    EXPECT_EQ(configuration.adSize().flags, 0u);
}
