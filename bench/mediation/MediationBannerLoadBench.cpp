// A banner's render, from the render call to its completion, on the main loop: the SDK's own
// HTML banner (its creative page loaded in a web ad view) beside a bidding-mediated banner whose
// in-process adapter hands over a view at once, and one whose adapter loads the same page in a
// web view of its own, as the test network's banner does. The difference of the last two is the
// mediation path's own cost.

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "AdsBenchEnvironment.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/render/renderers/GADInlineBannerAdRenderer.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIView.h"
#include "platform/web/WKWebView.h"

namespace {

using platform::Value;

const char* const kHTML = "<html><body style=\"margin:0;background:#1b6e3a\"><p>Banner</p></body></html>";
// Chooses the adapter's mode. The configuration names the adapter only by a string, so there is no
// object to hand the mode to; mediatedBanner stores it before rendering and each load reads it.
std::atomic<bool> gAdapterLoadsPage{false};

// Carries the view to the renderer. In page mode it also owns the navigation delegate through
// pageLoad, so the delegate lives at least as long as the ad.
class BenchBannerAd : public platform::Object, public GADMediationBannerAd {
public:
    explicit BenchBannerAd(std::shared_ptr<platform::UIView> view) : view_(std::move(view)) {}
    std::shared_ptr<platform::UIView> view() override { return view_; }
    std::shared_ptr<platform::WKNavigationDelegate> pageLoad;

private:
    std::shared_ptr<platform::UIView> view_;
};

// Answers the load once the page has finished, or failed.
class PageLoad : public platform::WKNavigationDelegate {
public:
    explicit PageLoad(std::function<void(std::optional<platform::Error>)> done) : done_(std::move(done)) {}
    void webViewDidFinishNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&) override {
        finish(std::nullopt);
    }
    void webViewDidFailNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&,
                                  const platform::Error& error) override {
        finish(error);
    }

private:
    void finish(std::optional<platform::Error> error) {
        // Emptying done_ before the call lets the answer go out at most once: a failure reported
        // after a finish finds nothing to call. It also ends the delegate's hold on the ad, while
        // the local copy keeps the ad, and with it this object, alive until the call returns.
        if (auto done = std::exchange(done_, nullptr)) done(std::move(error));
    }
    std::function<void(std::optional<platform::Error>)> done_;
};

class BenchBiddingAdapter : public platform::Object, public GADMediationAdapter {
public:
    void loadBannerForAdConfiguration(std::shared_ptr<GADMediationBannerAdConfiguration>,
                                      GADMediationBannerLoadCompletionHandler completion) override {
        const platform::CGRect frame = platform::CGRectMake(0, 0, 320, 50);
        // Without a page the completion runs before this method returns, and no web view is made.
        if (!gAdapterLoadsPage.load()) {
            completion(std::make_shared<BenchBannerAd>(platform::UIView::make<platform::UIView>(frame)), std::nullopt);
            return;
        }
        auto webView = platform::WKWebView::make(frame);
        auto ad = std::make_shared<BenchBannerAd>(webView);
        // The callback holds the ad, the ad holds the web view and, once pageLoad is set, the
        // delegate, and the delegate holds the callback. This ring keeps them alive after the
        // method returns, until the delegate answers; from then on the ad lives only through
        // whoever took it from the completion.
        auto load = std::make_shared<PageLoad>([ad, completion](std::optional<platform::Error> error) {
            if (error) {
                completion(nullptr, error);
            } else {
                completion(ad, std::nullopt);
            }
        });
        ad->pageLoad = load;
        // Set ahead of the load, so that no navigation event can come before there is a delegate
        // to receive it.
        webView->setNavigationDelegate(load);
        webView->loadHTMLString(kHTML, std::nullopt);
    }
};

Value size() { return Value::dictionary({{"width", Value(int64_t{320})}, {"height", Value(int64_t{50})}}); }

void renderLoop(benchmark::State& state, const char* rendererClass, const Value::Dictionary& configuration) {
    auto request = GADServerRequest::make(GADTargeting::make(nullptr, std::string("bench-unit")));
    // One request and transaction serve all passes, so making them is not timed; the renderer is
    // created by class name anew in each pass, inside the timing.
    auto transaction = std::make_shared<GADServerTransaction>(request, nullptr);
    for (auto _ : state) {
        // Shared with the completion, so the flag stays valid for as long as the callback exists.
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto renderer = std::dynamic_pointer_cast<GADAdRendering>(platform::ClassRegistry::shared().create(rendererClass));
        renderer->renderWithServerTransaction(transaction, configuration,
                                              [done](std::optional<GADAds> ads, std::optional<GADErrors>, GADAdRenderingMetadata) {
                                                  // A render without ads stops the whole process, so a
                                                  // quick failure cannot count as a fast render.
                                                  if (!ads || ads->empty()) std::abort();
                                                  done->store(true);
                                              });
        adsbench::waitFor([done] { return done->load(); });
    }
}

void setUp() {
    // The benchmark library may enter a benchmark function several times, and three benchmarks
    // share this setup; the static initialiser runs it once per process, on the first call.
    static bool once = [] {
        adsbench::startDevserverEnvironment("bench_mediation_banner");
        GADInlineBannerAdRenderer::registerClass();
        GADRegisterMediationRenderers();
        // This name is the string mediatedBanner puts under "adapters"; the two must agree.
        GADAdapterClassBuilder::forType<BenchBiddingAdapter>("BenchBiddingAdapter")
            .conformsTo(kGADMediationAdapterProtocol)
            .implements(kGADLoadBannerSelector)
            .registerIn(platform::ClassRegistry::shared());
        return true;
    }();
    (void)once;
}

// The page travels in the configuration here, while in the mediated case the adapter supplies the
// same kHTML itself.
void BM_OwnHTMLBanner(benchmark::State& state) {
    setUp();
    renderLoop(state, "GADInlineBannerAdRenderer",
               {{"ad", Value::dictionary({{"ad_html", kHTML}})},
                {"ad_sizes", Value::array({size()})},
                {"container_sizes", Value::array({size()})}});
}

void mediatedBanner(benchmark::State& state, bool adapterLoadsPage) {
    setUp();
    gAdapterLoadsPage.store(adapterLoadsPage);
    renderLoop(state, "GADRTBMediationBannerAdRenderer",
               {{"adapters", Value::array({Value("BenchBiddingAdapter")})},
                {"ad_sizes", Value::array({size()})},
                {"container_sizes", Value::array({size()})}});
}

void BM_MediatedBannerWithPage(benchmark::State& state) { mediatedBanner(state, true); }
void BM_MediatedBannerViewAtOnce(benchmark::State& state) { mediatedBanner(state, false); }

}  // namespace

BENCHMARK(BM_OwnHTMLBanner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MediatedBannerWithPage)->Unit(benchmark::kMillisecond);
// Reported in microseconds, unlike the two above: 0.5 ms shows as 500, so convert before
// comparing.
BENCHMARK(BM_MediatedBannerViewAtOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
