// The test network's banner through the bidding banner renderer: its creative fetched from the
// network's server, shown in its own web view inside the SDK's banner, its impression and click
// pinged at the network's server.

#include <gtest/gtest.h>

#include "PageRoadSupport.h"
#include "adapters/testnetwork/TestNetworkBannerAd.h"
#include "adapters/testnetwork/TestNetworkFullScreenAd.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADAdRendering.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/web/WKWebView.h"

using platform::Value;
using namespace pageroad;

namespace {

// The network's adapter as far as loading goes: each load hands over to the format classes.
class TestNetworkFormats : public platform::Object, public GADMediationAdapter {
public:
    // The one load this class overrides, matching the one load selector declared when it is
    // registered.
    void loadBannerForAdConfiguration(std::shared_ptr<GADMediationBannerAdConfiguration> configuration,
                                      GADMediationBannerLoadCompletionHandler completion) override {
        testnetwork::BannerAd::load(std::move(configuration), std::move(completion));
    }
};

void registerFormats() {
    // The initializer of a static local runs on the first call only, so the renderers and the
    // class are registered once per process however often this helper is called.
    static bool once = [] {
        GADRegisterMediationRenderers();
        // The name given here is the one the render configuration lists under "adapters"; the two
        // strings must stay the same.
        return GADAdapterClassBuilder::forType<TestNetworkFormats>("TestNetworkFormats")
            .conformsTo(kGADMediationAdapterProtocol)
            .implements(kGADLoadBannerSelector)
            .registerIn(platform::ClassRegistry::shared());
    }();
    // A fatal assertion returns without a value, so this helper has to return void.
    ASSERT_TRUE(once);
}

// The network's pings to the path with the query, as its server recorded them.
size_t pingsTo(const std::string& path, const std::string& query) {
    // Asks the server afresh on each call, which lets callers poll this function until a count is
    // reached.
    const Value pings = control("GET", "/testnetwork/control/pings");
    size_t count = 0;
    // An answer that is no array counts as zero pings, so a polling caller simply tries again.
    if (!pings.isArray()) return count;
    for (const Value& ping : *pings.asArray()) {
        const Value* pingPath = ping.find("path");
        const Value* pingQuery = ping.find("query");
        // The comparison adds 1 or 0. The pointers are tested first, so an entry without a path or
        // query is passed over. Both texts must match exactly: "unit=tn-banner&x=1" would not
        // count for "unit=tn-banner".
        count += pingPath && pingQuery && pingPath->stringValue() == path && pingQuery->stringValue() == query;
    }
    return count;
}

}  // namespace

// Takes the banner from render to click: render with a bidding configuration, wait for the
// impression ping, find the web view, then tap it twice. Each step waits for the one before,
// because the fetch and the pings go through the local server and finish in their own time.
TEST(TestNetworkBanner, ShownInTheBannerWithImpressionAndClickPings) {
    pointAtDevserver();
    // The counts below are exact totals, so the reset comes before anything that can ping.
    control("POST", "/testnetwork/control/reset", "{}");
    registerFormats();
    // Serves as both the requested size and the container size; its width of 320 is checked again
    // on the finished view.
    const Value size = Value::dictionary({{"width", Value(int64_t{320})}, {"height", Value(int64_t{50})}});
    // The "data" dictionary carries what the network needs: its placement, which comes back in the
    // pings as "unit=tn-banner", and the URL its creative is fetched from.
    const Value::Dictionary configuration{
        {"adapters", Value::array({Value("TestNetworkFormats")})},
        {"data", Value::dictionary({{"placement", "tn-banner"}, {"ad_url", Value(server().baseURL() + "/testnetwork/ad")}})},
        {"bid_response", Value("tn-bid")},
        {"ad_sizes", Value::array({size})},
        {"container_sizes", Value::array({size})}};
    auto renderer = std::dynamic_pointer_cast<GADAdRendering>(
        platform::ClassRegistry::shared().create("GADRTBMediationBannerAdRenderer"));
    auto request = GADServerRequest::make(GADTargeting::make(nullptr, std::string("unit-testnetwork")));
    std::optional<GADAds> ads;
    std::optional<GADErrors> errors;
    bool answered = false;
    renderer->renderWithServerTransaction(std::make_shared<GADServerTransaction>(request, nullptr), configuration,
                                          [&](std::optional<GADAds> a, std::optional<GADErrors> e, GADAdRenderingMetadata) {
                                              // The results are copied into a block on the main
                                              // queue, since the handler's parameters are gone by
                                              // the time the block runs. The flag is set last, so
                                              // a wait that sees it also sees the ads and errors.
                                              platform::DispatchQueue::main()->async([&, a, e] {
                                                  ads = a;
                                                  errors = e;
                                                  answered = true;
                                              });
                                          });
    ASSERT_TRUE(adstest::waitUntil([&] { return answered; }, 60));
    // On failure the first error's text is printed, with an empty text if there is none.
    ASSERT_TRUE(ads.has_value()) << (errors && !errors->empty() ? errors->front().localizedDescription() : "");
    auto banner = std::dynamic_pointer_cast<GADBannerAd>(ads->at(0));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->adView()->frame().size.width, 320);
    // The test posts no event for this: showing the creative alone has to lead to exactly one
    // impression ping.
    EXPECT_TRUE(adstest::waitUntil([] { return pingsTo("/testnetwork/impression", "unit=tn-banner") == 1; }, 20))
        << control("GET", "/testnetwork/control/pings").toJSON();

    // The network's view is the web view inside the sized view.
    std::shared_ptr<platform::WKWebView> webView;
    // Walks the view tree depth first. It is a std::function because it calls itself by name,
    // which a lambda held in an auto variable cannot do through its capture. If there were several
    // web views, the last one visited would be kept.
    std::function<void(const std::shared_ptr<platform::UIView>&)> find = [&](const std::shared_ptr<platform::UIView>& view) {
        if (auto web = std::dynamic_pointer_cast<platform::WKWebView>(view)) webView = web;
        for (const auto& child : view->subviews()) find(child);
    };
    find(banner->adView());
    ASSERT_NE(webView, nullptr);

    GADObserverCollection observers;
    std::atomic<int> clicks = 0;
    // Registered before the first tap and for this banner alone, so clicks of other ads do not
    // enter the count.
    observers.addObserverForName("com.zivire.ad.click.did", banner, nullptr, [&](const GADNotification&) { ++clicks; });
    // Two taps: each pings the network, only the first is the ad's click.
    webView->evaluateJavaScript("document.body.click();");
    // Waiting for the first ping before tapping again keeps the two taps apart, so the total goes
    // from 1 to 2.
    EXPECT_TRUE(adstest::waitUntil([] { return pingsTo("/testnetwork/click", "unit=tn-banner") == 1; }));
    webView->evaluateJavaScript("document.body.click();");
    EXPECT_TRUE(adstest::waitUntil([] { return pingsTo("/testnetwork/click", "unit=tn-banner") == 2; }));
    // Read after the second ping has arrived, so the second tap has already been through the
    // network's click handling.
    EXPECT_EQ(clicks.load(), 1);
}
