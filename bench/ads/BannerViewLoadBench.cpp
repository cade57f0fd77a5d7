// A banner view's load on loopback, from loadRequest() to bannerViewDidReceiveAd:, through the
// devserver's SDK Core page and ad server, with the ad server's 320 x 50 HTML creative rendered
// in a real web ad view. Beside it, the parts that are not the SDK's own: the same load with a
// renderer that fills at once (no creative page), and the creative page's load alone. The page's
// calls and a plain POST to the ad server are in bench_ads_load, so that
//   SDK's own time = whole load - creative page - SDK Core page calls - ad server exchange.

#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <memory>

#include "AdsBenchEnvironment.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADBannerView.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/request/render/GADAdRendering.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

using platform::Value;

devserver::DevServer* gServer = nullptr;
std::atomic<bool> gRenderCreative{true};

std::string adHTML(const Value::Dictionary& configuration) {
    auto ad = configuration.find("ad");
    const Value* html = ad != configuration.end() ? ad->second.find("ad_html") : nullptr;
    return html ? html->stringValue() : std::string();
}

// The creative in a web ad view, filled once its page has loaded; or, for the comparison, a
// banner ad with an empty view at once.
class BenchBannerRenderer : public GADAdRendering {
public:
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>&,
                                     const Value::Dictionary& configuration,
                                     GADRenderCompletion completionHandler) override {
        const std::string html = adHTML(configuration);
        const bool renderCreative = gRenderCreative.load();
        platform::DispatchQueue::main()->async([html, renderCreative, completionHandler] {
            auto context = GADEventContext::make();
            if (!renderCreative) {
                auto ad = std::make_shared<GADBannerAd>(context, platform::UIView::make(platform::CGRectMake(0, 0, 320, 50)),
                                                        GADRootViewControllerProvider::make());
                completionHandler(GADAds{ad}, GADErrors{}, GADAdRenderingMetadata{});
                return;
            }
            auto adView = GADWebAdView::make(platform::CGRectMake(0, 0, 320, 50), context);
            auto ad = std::make_shared<GADBannerAd>(context, adView, GADRootViewControllerProvider::make());
            adView->loadHTMLString(html, std::nullopt, [ad, completionHandler](std::optional<platform::Error> error) {
                if (error) return completionHandler(std::nullopt, GADErrors{*error}, GADAdRenderingMetadata{});
                completionHandler(GADAds{ad}, GADErrors{}, GADAdRenderingMetadata{});
            });
        });
    }
};

class ReceivingDelegate : public GADBannerViewDelegate {
public:
    void bannerViewDidReceiveAd(GADBannerView&) override { received = true; }
    void bannerViewDidFailToReceiveAdWithError(GADBannerView&, const platform::Error&) override { failed = true; }
    bool received = false;
    bool failed = false;
};

void loadBanners(benchmark::State& state, bool renderCreative) {
    gRenderCreative = renderCreative;
    for (auto _ : state) {
        auto delegate = std::make_shared<ReceivingDelegate>();
        auto banner = GADBannerView::make(GADAdSizeBanner);
        banner->setAdUnitID("bench-banner-view");
        banner->setDelegate(delegate);
        banner->loadRequest(nullptr);
        adsbench::waitFor([&] { return delegate->received || delegate->failed; });
        if (!delegate->received) state.SkipWithError("the banner did not receive an ad");
    }
}

void BM_BannerViewLoadToDidReceiveAd(benchmark::State& state) { loadBanners(state, true); }

void BM_BannerViewLoadWithoutCreativePage(benchmark::State& state) { loadBanners(state, false); }

void BM_CreativePageLoad(benchmark::State& state) {
    std::ifstream file(gServer->fixturesDir() + "/adserver/banner.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto answer = Value::fromJSON(text);
    const Value* ads = answer ? answer->find("ads") : nullptr;
    const Value* first = ads && ads->isArray() && !ads->asArray()->empty() ? &ads->asArray()->front() : nullptr;
    const std::string html = first && first->isDictionary() ? adHTML(*first->asDictionary()) : std::string();
    for (auto _ : state) {
        auto adView = GADWebAdView::make(platform::CGRectMake(0, 0, 320, 50), GADEventContext::make());
        bool done = false;
        adView->loadHTMLString(html, std::nullopt, [&](std::optional<platform::Error>) { done = true; });
        adsbench::waitFor([&] { return done; });
    }
}

}  // namespace

BENCHMARK(BM_BannerViewLoadToDidReceiveAd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BannerViewLoadWithoutCreativePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreativePageLoad)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gServer = &adsbench::startDevserverEnvironment("banner-view-bench");
    platform::ClassRegistry::shared().replaceClass<BenchBannerRenderer>("GADInlineBannerAdRenderer");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
