// A banner view's bidding adapter is asked for its signals with the banner's size: on the first
// load and again on a refresh, with the devserver's remote configuration naming the adapter for
// the ad unit and its ad server answering.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "AdsUITest.h"
#include "PageRoadSupport.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/formats/banner/GADBannerView.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "ads/mediation/protocols/GADRTBAdapter.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/registry/GADRTBRequestParameters.h"
#include "platform/foundation/ClassRegistry.h"

using platform::Value;
using namespace pageroad;

namespace {

// Runs one banner view through a load and a refresh against the devserver and checks what its
// bidding adapter was asked for. The fixture registers the adapter class, resets the devserver,
// posts a configuration naming the adapter for the ad unit, then opens a window. The SDK calls the
// adapter, which appends the requested size to a process-wide list and answers with a fixed bid.
// The test polls that list to know when each request has reached the adapter, then compares the
// sizes and looks for the bid in the last ad request.
constexpr const char* kBidder = "BannerSizeBidder";
constexpr const char* kAdUnit = "/local/banner";

// One list for the whole process, because the SDK creates the bidder itself and the test has no
// pointer to it. The lock lets the test poll while the bidder appends from another thread. The
// exact counts awaited below rely on the list starting empty.
struct AskedSizes {
    std::mutex lock;
    std::vector<GADAdSize> sizes;
};
AskedSizes& asked() {
    static AskedSizes shared;
    return shared;
}
// Returns a copy made under the lock, so the caller can walk the sizes without holding it.
std::vector<GADAdSize> askedSizes() {
    std::lock_guard guard(asked().lock);
    return asked().sizes;
}

// Notes the size of every request it is asked to bid on.
class SizeRecordingBidder : public platform::Object, public GADRTBAdapter {
public:
    void collectSignalsForRequestParameters(std::shared_ptr<const GADRTBRequestParameters> parameters,
                                            GADRTBSignalCompletionHandler completionHandler) override {
        {
            // The inner block ends the lock before the completion handler runs. SDK code called
            // from there could otherwise meet a held lock if it led back to the list.
            std::lock_guard guard(asked().lock);
            asked().sizes.push_back(parameters->adSize());
        }
        completionHandler(std::string("size-bid"), std::nullopt);
    }
};

class BannerBidding : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        // A function-local static registers the class once per process, however often SetUp runs,
        // since the shared registry outlives the fixture. The stored result is still asserted for
        // each test.
        static const bool registered = GADAdapterClassBuilder::forType<SizeRecordingBidder>(kBidder)
                                           .conformsTo(kGADRTBAdapterProtocol)
                                           .adapterVersion({1, 0, 0})
                                           .adSDKVersion({1, 0, 0})
                                           .registerIn(platform::ClassRegistry::shared());
        ASSERT_TRUE(registered);
        pointAtDevserver();
        // The reset comes before the configuration is posted, as the other order would wipe the
        // entry that names the bidder.
        control("POST", "/testnetwork/control/reset", "{}");
        control("POST", "/testnetwork/control/mediation", R"({
          "initializer_settings": {"config": {}},
          "ad_unit_id_settings": [{"ad_unit_id": "/local/banner", "format": "banner", "mediation_config":
              {"ad_networks": [{"rtb_adapters": ["BannerSizeBidder"], "data": {"placement": "radio-banner"}}]}}],
          "signal_adapters": [],
          "adapter_settings": []
        })");
        // The first load waits for the configuration that names the bidder.
        setSettings({{"max_cld_wait_secs", Value("60")}});
        window_ = makeWindow(makeScene());
    }
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    std::shared_ptr<platform::UIWindow> window_;
};

TEST_F(BannerBidding, TheBidderGetsTheBannersSizeOnLoadAndOnRefresh) {
    control("POST", "/adserver/control/answer", R"({"ad_unit": "/local/banner", "answer": "banner"})");
    auto banner = GADBannerView::make(GADAdSizeBanner);
    banner->setAdUnitID(kAdUnit);
    banner->setRootViewController(window_->rootViewController());
    window_->rootViewController()->view()->addSubview(banner);
    banner->loadRequest(nullptr);
    // Waits for the end of the load as well as for the bidder's call, since signals are collected
    // before the ad request is answered. The refresh below then starts with no request in
    // progress.
    ASSERT_TRUE(waitFor([&] { return askedSizes().size() == 1 && !banner->bannerView()->requestInProgress(); }, 60));

    banner->bannerView()->refresh();
    ASSERT_TRUE(waitFor([&] { return askedSizes().size() == 2; }, 60));

    const std::vector<GADAdSize> sizes = askedSizes();
    // Entry 0 comes from the load and entry 1 from the refresh. Both must be 320 by 50 with no
    // flags, so a refresh that lost the banner's size would show here under its own trace.
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "load" : "refresh");
        EXPECT_EQ(sizes[i].size.width, 320);
        EXPECT_EQ(sizes[i].size.height, 50);
        EXPECT_EQ(sizes[i].flags, 0u);
    }
    // The bid travelled with each request.
    const Value signals = signalsOfLastAdRequest(kAdUnit);
    // One adapter is configured, so one entry is expected, carrying the string the bidder passed
    // to its completion handler.
    const Value* rtb = signals.find("rtb");
    ASSERT_TRUE(rtb && rtb->isArray()) << signals.toJSON();
    ASSERT_EQ(rtb->asArray()->size(), 1u) << rtb->toJSON();
    EXPECT_EQ(rtb->asArray()->front().find("signals")->stringValue(), "size-bid");
}

}  // namespace
