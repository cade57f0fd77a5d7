// A bidding-mediated native ad's render, from the render call to its completion, on the main
// loop, with an in-process adapter that hands over its native ad at once: the mediation path's
// own cost (the SDK's native ad over the adapter's object and its monitors).

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "AdsBenchEnvironment.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAd.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADAdRendering.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

using platform::Value;

// Times one render of a mediated native ad, from making the renderer to its completion. A setup
// that runs once starts the bench environment, registers the mediation renderers and puts the
// adapter class in the shared registry under its name. The configuration names the adapter by that
// same string. Each iteration makes a renderer from the registry, starts it and waits on a flag
// that the completion sets; the adapter answers with a fresh fixed-text ad before its load call
// returns.
class BenchNativeAd : public GADMediatedUnifiedNativeAd, public GADMediationNativeAd {
public:
    std::optional<std::string> headline() const override { return "Headline"; }
    std::optional<GADNativeAdImages> images() const override { return std::nullopt; }
    std::optional<std::string> body() const override { return "Body"; }
    std::shared_ptr<GADNativeAdImage> icon() const override { return nullptr; }
    std::optional<std::string> callToAction() const override { return "Open"; }
    std::optional<GADDecimalNumber> starRating() const override { return std::nullopt; }
    std::optional<std::string> store() const override { return std::nullopt; }
    std::optional<std::string> price() const override { return std::nullopt; }
    std::optional<std::string> advertiser() const override { return "Advertiser"; }
    std::optional<Value::Dictionary> extraAssets() const override { return std::nullopt; }
};

class BenchNativeAdapter : public platform::Object, public GADMediationAdapter {
public:
    // Completes inside the call, so no wait of the adapter's own enters the measured time. Each
    // call makes a new ad, so iterations share no ad object.
    void loadNativeAdForAdConfiguration(std::shared_ptr<GADMediationNativeAdConfiguration>,
                                        GADMediationNativeLoadCompletionHandler completion) override {
        completion(std::make_shared<BenchNativeAd>(), std::nullopt);
    }
};

void BM_MediatedNativeAdAtOnce(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count; the
    // static initializer keeps the environment and the registrations to one run per process.
    static bool once = [] {
        adsbench::startDevserverEnvironment("bench_mediation_native");
        GADRegisterMediationRenderers();
        return GADAdapterClassBuilder::forType<BenchNativeAdapter>("BenchNativeAdapter")
            .conformsTo(kGADMediationAdapterProtocol)
            .implements(kGADLoadNativeSelector)
            .registerIn(platform::ClassRegistry::shared());
    }();
    if (!once) std::abort();
    auto request = GADServerRequest::make(GADTargeting::make(nullptr, std::string("bench-unit")));
    auto transaction = std::make_shared<GADServerTransaction>(request, nullptr);
    // The string must match the name given to forType above.
    const Value::Dictionary configuration{{"adapters", Value::array({Value("BenchNativeAdapter")})}};
    for (auto _ : state) {
        // Shared with the completion, which holds its own reference to the flag.
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto renderer = std::dynamic_pointer_cast<GADAdRendering>(
            platform::ClassRegistry::shared().create("GADRTBMediationNativeAdRenderer"));
        renderer->renderWithServerTransaction(transaction, configuration,
                                              [done](std::optional<GADAds> ads, std::optional<GADErrors>, GADAdRenderingMetadata) {
                                                  // A render without ads ends the run, so a quick
                                                  // failure can't pass for a quick render.
                                                  if (!ads || ads->empty()) std::abort();
                                                  done->store(true);
                                              });
        // Waiting inside the iteration puts the whole render in the timing and keeps the local
        // renderer alive until its completion has run.
        adsbench::waitFor([done] { return done->load(); });
    }
}

}  // namespace

BENCHMARK(BM_MediatedNativeAdAtOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
