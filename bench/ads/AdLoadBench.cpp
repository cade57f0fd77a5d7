// The ad request road on loopback: signal collection plus the page's ad dictionary for a banner
// request, and a whole load through the devserver's SDK Core page and ad server (with a renderer
// of the benchmark's own that fills at once). Beside them, what the load spends outside the SDK:
// the page's two calls and a plain POST of the same size to the same ad server, so that the SDK's
// own share is the whole load minus those.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <optional>

#include "AdsBenchEnvironment.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/util/GADBrotli.h"
#include "ads/request/load/GADAdSource.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADSignals.h"
#include "devserver/DevServer.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/net/URLSession.h"

namespace {

// Set by setUpEnvironment() before the benchmarks run. It points at a server owned elsewhere, and
// the benchmarks use it without a null check.
devserver::DevServer* gServer = nullptr;

using adsbench::waitFor;

// Fills one ad at once, as the fastest renderer could.
class InstantRenderer : public GADAdRendering {
public:
    // Completes before it returns, with a bare object as the ad, so rendering adds next to nothing
    // to the measured load.
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>&, const platform::Value::Dictionary&,
                                     GADRenderCompletion completionHandler) override {
        completionHandler(GADAds{std::make_shared<platform::Object>()}, GADErrors{}, GADAdRenderingMetadata{});
    }
};

// Makes a new request and targeting on each call, so no iteration reuses an object that an earlier
// one has worked on.
std::shared_ptr<GADTargeting> bannerTargeting() {
    auto targeting = GADTargeting::make(std::make_shared<GADRequest>(), std::string("bench-banner"));
    targeting->setAdTypes(GADRequest::Strings{"banner"});
    return targeting;
}

// Turns the asynchronous lookup into a blocking one. The callbacks write to locals by reference,
// which is valid only while waitFor() keeps this frame alive.
std::shared_ptr<GADSDKCoreContext> page() {
    std::shared_ptr<GADSDKCoreContext> found;
    bool done = false;
    GADJSContextController::sharedInstance()->asyncSDKCoreContext(
        [&](std::shared_ptr<GADSDKCoreContext> context, std::optional<platform::Error>) {
            // The result hops to the main queue, so `found` and `done` are written there whichever
            // queue the answer arrives on. `done` goes last, once the context is stored.
            platform::DispatchQueue::main()->async([&, context] {
                found = context;
                done = true;
            });
        });
    waitFor([&] { return done; });
    return found;
}

// The optional is both the result and the signal that it came, so even an empty dictionary ends
// the wait.
platform::Value::Dictionary collectSignals() {
    std::optional<platform::Value::Dictionary> signals;
    GADSignals::sharedInstance()->createSignalDictionaryWithTargeting(
        bannerTargeting(), [&](platform::Value::Dictionary collected) {
            platform::DispatchQueue::main()->async([&, collected] { signals = collected; });
        });
    waitFor([&] { return signals.has_value(); });
    return *signals;
}

// Each iteration includes making the targeting and the hop back to the main queue, as well as the
// collection itself.
void BM_SignalCollectionForBanner(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(collectSignals());
}

void BM_PageAdDictionaryCall(benchmark::State& state) {
    // The page and the signals are fetched before the loop, which leaves only the call and its way
    // back to the main queue in the timing.
    auto context = page();
    const auto signals = collectSignals();
    for (auto _ : state) {
        bool done = false;
        context->adDictionaryFromSignals(signals, [&](auto, auto) {
            platform::DispatchQueue::main()->async([&] { done = true; });
        });
        waitFor([&] { return done; });
    }
}

// Runs the two steps one after the other, as the references are built from the signals the first
// step leaves in the request. Set beside BM_AdReferencesFromThePage, the difference is roughly the
// cost of collecting signals.
void BM_SignalsPlusAdDictionaryForBanner(benchmark::State& state) {
    for (auto _ : state) {
        auto request = GADServerRequest::make(bannerTargeting());
        bool done = false;
        request->updateSignalsWithCompletionHandler([&] {
            request->updateAdReferencesWithCompletionHandler([&](std::optional<platform::Error>) {
                platform::DispatchQueue::main()->async([&] { done = true; });
            });
        });
        waitFor([&] { return done; });
    }
}

// The server request's ad references alone, from signals collected once.
void BM_AdReferencesFromThePage(benchmark::State& state) {
    const auto signals = collectSignals();
    for (auto _ : state) {
        auto request = GADServerRequest::make(bannerTargeting());
        // Takes the place of updateSignalsWithCompletionHandler(), so collection stays out of the
        // timing.
        request->setSignals(signals);
        bool done = false;
        request->updateAdReferencesWithCompletionHandler([&](std::optional<platform::Error>) {
            platform::DispatchQueue::main()->async([&] { done = true; });
        });
        waitFor([&] { return done; });
    }
}

// The body encoding the page asks for on bodies over 1000 bytes, as a banner request's is.
void BM_BrotliOfABannerBody(benchmark::State& state) {
    // Built once outside the loop from real signals, so the timing covers compression alone, on
    // text that repeats as much as a real body does.
    const std::string body = "request_id=1&slotname=bench-banner&format=banner&sig=" +
                             platform::Value(collectSignals()).toJSON();
    for (auto _ : state) benchmark::DoNotOptimize(GADBrotliCompressString(body));
}

void BM_PageNormalizeCall(benchmark::State& state) {
    auto context = page();
    // The devserver's own banner answer, read before the loop so that file access is not timed.
    std::ifstream file(gServer->fixturesDir() + "/adserver/banner.json");
    const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const platform::Value::Dictionary headers{{"Content-Type", platform::Value::array({"application/json"})}};
    for (auto _ : state) {
        bool done = false;
        context->normalizeAdBody(body, headers, 200, GADSDKCoreNormalizationSource{}, [&](auto, auto) {
            platform::DispatchQueue::main()->async([&] { done = true; });
        });
        waitFor([&] { return done; });
    }
}

void BM_PlainPostToTheAdServer(benchmark::State& state) {
    // A form POST of the size the page builds for a banner request.
    const std::string body = "request_id=1&slotname=bench-banner&format=banner&sig=" + std::string(1300, 'a');
    for (auto _ : state) {
        // Built again for each iteration because the task takes the request over by move.
        platform::URLRequest request(*platform::URL::fromString(gServer->baseURL() + "/mads/gma"));
        request.setHTTPMethod("POST");
        request.setHTTPBody(body);
        request.setValueForHTTPHeaderField("application/x-www-form-urlencoded; charset=UTF-8", "Content-Type");
        bool done = false;
        // The answer's data, response and error are not looked at: the clock covers the round trip
        // up to its arrival.
        platform::URLSession::shared()
            ->dataTask(std::move(request), [&](auto, auto, auto) {
                platform::DispatchQueue::main()->async([&] { done = true; });
            })
            ->resume();
        waitFor([&] { return done; });
    }
}

// Times the road from targeting to rendered ad, including the network calls to the devserver that
// the narrower benchmarks measure by themselves.
void BM_WholeBannerLoad(benchmark::State& state) {
    for (auto _ : state) {
        bool done = false;
        bool filled = false;
        GADAdSource::make()->loadAdsWithTargeting(bannerTargeting(), [&](std::optional<GADAds> ads, GADErrors,
                                                                         std::shared_ptr<const GADResponseInfo>) {
            // Reduced to a bool before the hop, since the callback's parameters are gone by the
            // time the main queue runs the block.
            const bool hasAds = ads.has_value();
            platform::DispatchQueue::main()->async([&, hasAds] {
                filled = hasAds;
                done = true;
            });
        });
        waitFor([&] { return done; });
        // A load without an ad may take a shorter road, so it is reported as an error rather than
        // passed off as a normal time.
        if (!filled) state.SkipWithError("the load did not fill");
    }
}

// The renderer is replaced by class name, so the string must match the name the SDK looks up. This
// has to happen before the first load, or that load would not meet the instant renderer.
void setUpEnvironment() {
    gServer = &adsbench::startDevserverEnvironment("ads-load-bench");
    platform::ClassRegistry::shared().replaceClass<InstantRenderer>("GADInlineBannerAdRenderer");
}

}  // namespace

// All of these report in milliseconds, so the parts can be subtracted directly from the whole
// load.
BENCHMARK(BM_SignalCollectionForBanner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageAdDictionaryCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignalsPlusAdDictionaryForBanner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdReferencesFromThePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrotliOfABannerBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageNormalizeCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPostToTheAdServer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeBannerLoad)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Comes first because the benchmarks read the server pointer that it sets. It also runs before
    // the flags are parsed, so the server starts whichever benchmarks are selected.
    setUpEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
