// The test network's bid in the application's banner slot: the application loads the network's
// adapter from the adapters folder its bundle names, so the ad server's answer for the network
// fills the slot with the network's page, which tells the network's server it was seen.
#include "AdsAppFixture.h"
#include "app/ads/BannerAdView.h"
#include "platform/foundation/ClassRegistry.h"

namespace apptest {
namespace {

class TestNetworkBannerTest : public AdsAppFixture {};

TEST_F(TestNetworkBannerTest, TheNetworksBidFillsTheBannerSlot) {
    control("POST", "/testnetwork/control/mediation", R"({
      "initializer_settings": {"config": {"GADMediationAdapterTestNetwork":
          {"data": [{"format": "banner", "data": {"app_key": "tn-app"}}]}}},
      "ad_unit_id_settings": [], "signal_adapters": [], "adapter_settings": []
    })");
    control("POST", "/adserver/control/answer",
            R"({"ad_unit": "zv-app-pub-0000000000000000/sonvale-banner", "answer": "testnetwork_banner"})");
    launchAndAcceptConsent();
    ASSERT_TRUE(waitFor([&] {
        return printed(app::kBannerLoadedLine) || !console_->linesStartingWith(app::kBannerFailedPrefix).empty();
    }));
    EXPECT_TRUE(printed(app::kBannerLoadedLine)) << testing::PrintToString(console_->linesStartingWith(app::kBannerFailedPrefix));
    EXPECT_TRUE(platform::ClassRegistry::shared().classExists("GADMediationAdapterTestNetwork"));
    EXPECT_TRUE(waitFor([&] {
        return control("GET", "/testnetwork/control/pings").find(R"("/testnetwork/impression")") != std::string::npos;
    })) << control("GET", "/testnetwork/control/pings");
}

}  // namespace
}  // namespace apptest
