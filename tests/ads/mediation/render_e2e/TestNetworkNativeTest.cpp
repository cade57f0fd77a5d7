// The test network's native ad through the bidding native renderer: its texts and pictures from
// the network's server; when the SDK counts its events, the network pings what the SDK tells it.

#include <gtest/gtest.h>

#include "PageRoadSupport.h"
#include "adapters/testnetwork/TestNetworkCreative.h"
#include "adapters/testnetwork/TestNetworkNativeAd.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADAdRendering.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIImage.h"

using platform::Value;
using namespace pageroad;

namespace {

// Adapter that supports native ads alone and hands the configuration and the completion on to
// testnetwork::NativeAd. It keeps no state, so the renders of both tests can share its one
// registration.
class TestNetworkNativeFormats : public platform::Object, public GADMediationAdapter {
public:
    void loadNativeAdForAdConfiguration(std::shared_ptr<GADMediationNativeAdConfiguration> configuration,
                                        GADMediationNativeLoadCompletionHandler completion) override {
        testnetwork::NativeAd::load(std::move(configuration), std::move(completion));
    }
};

// Counts recorded pings by path alone and ignores the query, so pings for different placements add
// up. Tests that compare exact totals therefore reset the server first.
size_t pingCount(const std::string& path) {
    const Value pings = control("GET", "/testnetwork/control/pings");
    size_t count = 0;
    if (!pings.isArray()) return count;
    for (const Value& ping : *pings.asArray()) {
        const Value* pingPath = ping.find("path");
        count += pingPath && pingPath->stringValue() == path;
    }
    return count;
}

// The outcome of one render. Both members start empty, and callers check the one they expect
// before reading it.
struct Rendered {
    std::shared_ptr<GADInternalNativeAd> ad;
    std::optional<platform::Error> error;
};

// Runs one native render to its end and returns its outcome, so the tests can be written as plain
// calls. The credentials become the "data" dictionary that the adapter loads from. The
// registration happens on the first call only; each call creates its own renderer and request.
Rendered render(const Value::Dictionary& credentials) {
    static bool registered = [] {
        GADRegisterMediationRenderers();
        return GADAdapterClassBuilder::forType<TestNetworkNativeFormats>("TestNetworkNativeFormats")
            .conformsTo(kGADMediationAdapterProtocol)
            .implements(kGADLoadNativeSelector)
            .registerIn(platform::ClassRegistry::shared());
    }();
    // EXPECT rather than ASSERT here and below: a fatal assertion cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(registered);
    auto renderer = std::dynamic_pointer_cast<GADAdRendering>(
        platform::ClassRegistry::shared().create("GADRTBMediationNativeAdRenderer"));
    auto request = GADServerRequest::make(GADTargeting::make(nullptr, std::string("unit-testnetwork-native")));
    Rendered rendered;
    bool answered = false;
    renderer->renderWithServerTransaction(
        std::make_shared<GADServerTransaction>(request, nullptr),
        {{"adapters", Value::array({Value("TestNetworkNativeFormats")})}, {"data", Value(credentials)}},
        [&](std::optional<GADAds> ads, std::optional<GADErrors> errors, GADAdRenderingMetadata) {
            // The cast gives null for an ad of another type, which the caller then sees as no ad.
            if (ads && !ads->empty()) rendered.ad = std::dynamic_pointer_cast<GADInternalNativeAd>(ads->front());
            if (errors && !errors->empty()) rendered.error = errors->front();
            // Set after the ad and the error, so both are filled in when the wait ends.
            answered = true;
        });
    EXPECT_TRUE(adstest::waitUntil([&] { return answered; }, 60));
    return rendered;
}

}  // namespace

// The test plays the SDK's part in counting: it posts the impression and click notifications
// itself and watches which pings reach the server. Repeated impressions must give one ping, while
// each click gives its own.
TEST(TestNetworkNative, TheSDKCountsTheEventsWhenTheNetworkLeavesThemToIt) {
    pointAtDevserver();
    control("POST", "/testnetwork/control/reset", "{}");
    // With sdk_counts_events set, the pings below are expected in answer to the SDK's
    // notifications.
    Rendered rendered = render({{"placement", Value("tn-native")},
                                {"ad_url", Value(server().baseURL() + "/testnetwork/native")},
                                {"sdk_counts_events", Value(true)}});
    ASSERT_TRUE(rendered.ad) << (rendered.error ? rendered.error->localizedDescription() : "");
    auto assets = rendered.ad->assets();
    EXPECT_EQ(assets->headline(), std::optional<std::string>("Test network native ad"));
    // The text names the placement, which shows that the credential travelled through the adapter
    // to the server.
    EXPECT_EQ(assets->body(), std::optional<std::string>("A native ad from the test network for tn-native."));
    // The list itself is tested before its size, because it may be absent.
    ASSERT_TRUE(assets->images() && assets->images()->size() == 1u);
    // Comparing pixel sizes needs the loaded pictures, so having only their URLs would not be
    // enough.
    EXPECT_EQ(assets->images()->front()->image()->size(), platform::CGSizeMake(240, 120));
    EXPECT_EQ(assets->icon()->image()->size(), platform::CGSizeMake(64, 64));

    GADPostNotification(kGADAdImpressionDid, rendered.ad);
    EXPECT_TRUE(adstest::waitUntil([] { return pingCount("/testnetwork/impression") == 1; }));
    // Posted ahead of the clicks on purpose: once both click pings have arrived, a ping for this
    // repeat would have had its time to show up too.
    GADPostNotification(kGADAdImpressionDid, rendered.ad);
    // Two equal clicks on the same asset are both passed on, in contrast to the repeated
    // impression.
    GADPostNotification(kGADNativeAdUnapprovedClickDid, rendered.ad, Value::Dictionary{{"tapped_asset_name", Value("3001")}});
    GADPostNotification(kGADNativeAdUnapprovedClickDid, rendered.ad, Value::Dictionary{{"tapped_asset_name", Value("3001")}});
    EXPECT_TRUE(adstest::waitUntil([] { return pingCount("/testnetwork/click") == 2; }));
    EXPECT_EQ(pingCount("/testnetwork/impression"), 1u) << "a second impression would have been sent before the clicks";
}

// Runs three ways to fail and expects each to come out of the renderer as the network's own error,
// with domain, code and text intact: 3 when the server has no ad, 4 when the answer is no native
// creative, 1 when the credentials lack a URL.
TEST(TestNetworkNative, FailuresOfTheNetworkReachTheRender) {
    pointAtDevserver();
    control("POST", "/testnetwork/control/reset", "{}");
    // Sets the no-fill answer for the unit "tn-empty" alone, so the case that uses "tn-native"
    // with the banner URL still gets a creative and fails on its shape.
    control("POST", "/testnetwork/control/unit", R"({"unit": "tn-empty", "answer": "no_fill"})");
    struct Case {
        const char* name;
        Value::Dictionary credentials;
        int64_t code;
        std::string description;
    } cases[] = {
        {"no fill", {{"placement", Value("tn-empty")}, {"ad_url", Value(server().baseURL() + "/testnetwork/native")}}, 3,
         "No fill."},
        {"a banner creative is no native ad",
         {{"placement", Value("tn-native")}, {"ad_url", Value(server().baseURL() + "/testnetwork/ad")}}, 4,
         "Unreadable ad."},
        {"no ad URL", {{"placement", Value("tn-native")}}, 1, "No ad URL or placement."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rendered rendered = render(c.credentials);
        EXPECT_FALSE(rendered.ad);
        // Fatal, because the lines below read the error. It also ends the loop, so the cases after
        // a failing one do not run.
        ASSERT_TRUE(rendered.error);
        EXPECT_EQ(rendered.error->domain(), testnetwork::kCreativeErrorDomain);
        EXPECT_EQ(rendered.error->code(), c.code);
        EXPECT_EQ(rendered.error->localizedDescription(), c.description);
    }
}
