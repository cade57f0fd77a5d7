// One call into the SDK Core page and back, in each calling form: the plain form (the call goes in
// as a script, the answer comes back as a "result" action through the message handler and the
// notification bus) and the named form (an asynchronous script call that returns the answer).
// Needs an X display (run under xvfb-run).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/web/GADJSContext.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/FileLocations.h"

namespace {

using platform::Value;

const char* kPage = R"(<!DOCTYPE html><html><body><script>
function post(url) { window.webkit.messageHandlers.gadRARUHandler.postMessage(url); }
function answer(signals) { return {url: 'https://ads.example/ad?slot=' + signals.slot, request_id: '1', success: true}; }
var zivire = {vira: {request: {adDictionary: function(call) {
  post('raru://sdk/result?id=' + encodeURIComponent(call.id) + '&result=' + encodeURIComponent(JSON.stringify(answer(call.args))));
}}}};
function VIRA_getAdDictionaryWithErrors(x) { return answer(x); }
</script></body></html>)";

std::shared_ptr<GADSDKCoreContext> loadedPage() {
    static std::shared_ptr<GADSDKCoreContext> page = [] {
        auto p = GADSDKCoreContext::make();
        p->setJSContext(GADJSContext::make(GADWebViewConfiguration(), GADEventContext::rootContext()));
        bool loaded = false;
        p->jsContext()->loadWithHTMLString(kPage, platform::URL::fromString("https://sdk.bench.example/"),
                                           [&](std::optional<platform::Error> error) { loaded = !error; });
        platform::RunLoop::main().runUntil([&] { return loaded; }, 30);
        return loaded ? p : nullptr;
    }();
    return page;
}

void roundTrip(benchmark::State& state, bool named) {
    // The web views wait for networking to be allowed, as before the SDK starts.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"ad_url_async_js", Value(named)}, {"allow_early_networking_before_init", Value(true)}});
    GADSettings::sharedInstance()->flush();
    auto page = loadedPage();
    if (!page) {
        state.SkipWithError("the page did not load");
        return;
    }
    const Value::Dictionary signals{{"slot", Value("banner-1")}, {"sz", Value("320x50")}, {"seq", Value(1)}};
    for (auto _ : state) {
        bool done = false;
        bool failed = false;
        page->adDictionaryFromSignals(signals, [&](std::optional<Value::Dictionary> result, std::optional<platform::Error>) {
            failed = !result;
            done = true;
        });
        platform::RunLoop::main().runUntil([&] { return done; }, 10);
        if (!done || failed) {
            state.SkipWithError("the page did not answer");
            return;
        }
    }
}

void BM_SDKCorePlainFormRoundTrip(benchmark::State& state) { roundTrip(state, false); }
BENCHMARK(BM_SDKCorePlainFormRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_SDKCoreNamedFormRoundTrip(benchmark::State& state) { roundTrip(state, true); }
BENCHMARK(BM_SDKCoreNamedFormRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();  // this thread is the main thread
    const auto root = std::filesystem::temp_directory_path() / ("bench-ads-sdk-core-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    platform::FileLocations::setDataRoot(root.string());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
