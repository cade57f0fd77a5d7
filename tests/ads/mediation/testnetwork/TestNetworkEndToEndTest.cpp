// The test network end to end: SDK start loads its adapter from the adapters folder the bundle
// names, sets it up with the credentials of the devserver's remote configuration and reports it
// ready; a banner request then carries its bidding entry, whose token the network accepts.

#include <gtest/gtest.h>

#include "LoadOutcome.h"
#include "PageRoadSupport.h"
#include "TestNetworkAdapterStart.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "platform/core/Clock.h"
#include "platform/foundation/ClassRegistry.h"

using platform::Value;
using namespace pageroad;

using mediationtest::kTestNetworkAdapter;

TEST(TestNetworkEndToEnd, StartSetsTheAdapterUpAndABannerRequestCarriesItsBid) {
    pointAtDevserver();
    control("POST", "/testnetwork/control/reset", "{}");
    control("POST", "/testnetwork/control/mediation", R"({
      "initializer_settings": {"config": {"GADMediationAdapterTestNetwork":
          {"data": [{"format": "banner", "data": {"app_key": "tn-app-1", "setup_behaviour": "late", "setup_delay": 0.5}}]}}},
      "ad_unit_id_settings": [{"ad_unit_id": "/local/banner", "format": "banner", "mediation_config":
          {"ad_networks": [{"rtb_adapters": ["GADMediationAdapterTestNetwork"],
                            "data": {"app_key": "tn-app-1", "placement": "radio-banner"}}]}}],
      "signal_adapters": [],
      "adapter_settings": []
    })");
    ASSERT_FALSE(platform::ClassRegistry::shared().classExists(kTestNetworkAdapter));

    const double before = platform::Clock::current().monotonic();
    const std::optional<GADInitializationStatus> started = mediationtest::startWithAdapters();
    const double took = platform::Clock::current().monotonic() - before;
    ASSERT_TRUE(started.has_value());
    EXPECT_TRUE(platform::ClassRegistry::shared().conformsToProtocol(kTestNetworkAdapter, "GADRTBAdapter"));

    const auto& statuses = started->adapterStatusesByClassName;
    ASSERT_EQ(statuses.count(kTestNetworkAdapter), 1u);
    const GADAdapterStatus& adapter = statuses.at(kTestNetworkAdapter);
    EXPECT_EQ(adapter.state(), GADAdapterInitializationState::Ready);
    EXPECT_FALSE(adapter.statusDescription());
    EXPECT_EQ(adapter.adapterVersion(), "1.4.0");
    EXPECT_EQ(adapter.SDKVersion(), "7.2.0");
    // Seconds from the start to the adapter's late answer: no less than its delay, no more than
    // the start took as this test saw it.
    EXPECT_GE(adapter.latency(), 0.5);
    EXPECT_LE(adapter.latency(), took);
    const std::string description = adapter.description();
    EXPECT_EQ(description.substr(description.size() - std::string("; state = Ready>").size()), "; state = Ready>");
    EXPECT_EQ(statuses.at("GADMobileAds").state(), GADAdapterInitializationState::Ready);

    // The ad inspector lists it with its latency in milliseconds.
    auto record = Value::fromJSON(GADInspector::sharedInstance()->inspectorJSONString());
    ASSERT_TRUE(record.ok());
    const Value* listed = nullptr;
    for (const auto& entry : *record->find("adapters")->asArray()) {
        if (entry.find("adapterClassName")->stringValue() == kTestNetworkAdapter) listed = &entry;
    }
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->find("status")->integerValue(), 1);
    EXPECT_EQ(listed->find("version")->stringValue(), "1.4.0");
    EXPECT_EQ(listed->find("sdkVersion")->stringValue(), "7.2.0");
    EXPECT_EQ(listed->find("description")->stringValue(), "");
    EXPECT_DOUBLE_EQ(listed->find("initializationLatencyMillis")->doubleValue(), adapter.latency() * 1000);
    EXPECT_TRUE(listed->find("supportsInitialization")->boolValue());

    auto targeting = GADTargeting::make(std::make_shared<GADRequest>(), std::string("/local/banner"));
    targeting->setAdTypes(GADRequest::Strings{"banner"});
    const double loadStarted = platform::Clock::current().monotonic();
    auto outcome = startLoad(GADAdSource::make(), targeting);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }, 60));
    const double loadTook = platform::Clock::current().monotonic() - loadStarted;

    const Value signals = signalsOfLastAdRequest("/local/banner");
    const Value* rtb = signals.find("rtb");
    ASSERT_TRUE(rtb && rtb->isArray()) << signals.toJSON();
    ASSERT_EQ(rtb->asArray()->size(), 1u) << rtb->toJSON();
    const Value& entry = rtb->asArray()->front();
    EXPECT_EQ(entry.find("name")->stringValue(), kTestNetworkAdapter);
    EXPECT_EQ(entry.find("adapter_version")->stringValue(), "1.4.0");
    EXPECT_EQ(entry.find("sdk_version")->stringValue(), "7.2.0");
    // Whole milliseconds the network took to answer, within the load as this test saw it.
    ASSERT_TRUE(entry.find("latency") && entry.find("latency")->isInteger());
    EXPECT_GE(entry.find("latency")->integerValue(), 0);
    EXPECT_LE(entry.find("latency")->integerValue(), static_cast<int64_t>(loadTook * 1000));
    EXPECT_FALSE(entry.find("signal_error"));
    const Value* token = entry.find("signals");
    ASSERT_TRUE(token && token->isString());
    EXPECT_EQ(control("POST", "/testnetwork/bid/check", Value::dictionary({{"token", *token}}).toJSON()),
              Value::dictionary({{"valid", Value(true)}, {"app_key", Value("tn-app-1")}, {"placement", Value("radio-banner")}}));
}
