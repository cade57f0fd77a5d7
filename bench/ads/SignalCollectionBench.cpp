// Signal collection for a banner request: the engine (sources dispatched to their queues, the
// per-collection write queue, the merge and the JSON-safe copy) beside the same signals written
// straight into one dictionary on the calling thread (the yardstick), and a collection through
// the process's own registry, whose user-interface sources run on the main queue.

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ads/core/util/GADJSON.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/request/signals/GADSignals.h"
#include "ads/request/signals/GADStaticSignal.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/FileLocations.h"

namespace {

using platform::Value;

// Runs its body once per process, however many benchmarks call it. Each benchmark does so before
// it builds its targeting or signals.
void useTemporaryDataRoot() {
    static const bool done = [] {
        auto root = std::filesystem::temp_directory_path() / "sonvale-bench-signals";
        std::filesystem::create_directories(root);
        platform::FileLocations::setDataRoot(root.string());
        return true;
    }();
    (void)done;
}

// All three benchmarks build their targeting here, so differences between their times do not come
// from the request.
std::shared_ptr<GADTargeting> bannerTargeting() {
    auto request = GADRequest::request();
    request->setAdTypes(GADRequest::Strings{"banner"});
    request->setKeywords(GADRequest::Strings{"radio", "jazz"});
    request->setContentURL("https://content.example/station/1");
    request->setCustomTargeting(std::map<std::string, std::string>{{"genre", "jazz"}});
    return GADTargeting::make(request, "zv-app-pub-1/banner");
}

// Fourteen global sources of fixed dictionaries, as many as the registry has keys.
std::vector<std::pair<std::string, std::shared_ptr<const GADSignal>>> fixedSignals() {
    std::vector<std::pair<std::string, std::shared_ptr<const GADSignal>>> signals;
    for (int index = 0; index < 14; ++index) {
        std::string key = "s" + std::to_string(index);
        // The key prefix keeps the entries of different signals apart: index 13 gives s13_a, s13_b
        // and s13_c. The fourteen signals thus merge into 42 entries with none overwritten.
        signals.emplace_back(key, GADStaticSignal::make({{key + "_a", Value(index)}, {key + "_b", Value("text")},
                                                         {key + "_c", Value::array({Value(1.5), Value(true)})}}));
    }
    return signals;
}

void BM_PlainSignalMerge(benchmark::State& state) {
    useTemporaryDataRoot();
    auto targeting = bannerTargeting();
    auto signals = fixedSignals();
    for (auto _ : state) {
        // A fresh dictionary per pass, so that each one pays for inserting the entries rather than
        // for overwriting those of the pass before.
        Value::Dictionary dictionary;
        for (const auto& [key, signal] : signals) signal->addSignalEntriesToMutableDictionary(dictionary);
        targeting->addSignalEntriesToMutableDictionary(dictionary);
        benchmark::DoNotOptimize(GADJSONSafeDictionary(dictionary));
    }
}
BENCHMARK(BM_PlainSignalMerge)->Unit(benchmark::kMicrosecond);

void collectOnce(const std::shared_ptr<GADSignals>& engine, const std::shared_ptr<GADTargeting>& targeting) {
    // Shared with the callback by value, because the wait below can give up while the collection
    // still runs; a flag on the stack would then be written after its frame is gone. It is atomic
    // because the callback may run on another thread.
    auto done = std::make_shared<std::atomic<bool>>(false);
    engine->createSignalDictionaryWithTargeting(targeting, [done](Value::Dictionary dictionary) {
        benchmark::DoNotOptimize(dictionary);
        done->store(true);
    });
    // Keeps the main run loop turning while it waits, for at most 10 seconds. Sources on the main
    // queue need this: blocking the thread on a lock would keep them from ever running.
    platform::RunLoop::main().runUntil([&] { return done->load(); }, 10);
}

void BM_SignalCollection(benchmark::State& state) {
    useTemporaryDataRoot();
    auto targeting = bannerTargeting();
    GADSignals::SignalSources sources;
    for (const auto& [key, signal] : fixedSignals()) {
        // The init-capture copies the shared pointer into the block, which keeps the signal alive
        // after the temporary vector from fixedSignals() dies at the end of the loop.
        sources[key] = GADBlockSignalSource::make(platform::DispatchQueue::global(platform::QoS::Default),
                                                  [signal = signal] { return signal; });
    }
    // Built once, outside the timed loop, so the passes measure collections and not the set-up of
    // the engine. The move leaves sources without usable contents.
    auto engine = GADSignals::make(std::move(sources));
    for (auto _ : state) collectOnce(engine, targeting);
}
BENCHMARK(BM_SignalCollection)->Unit(benchmark::kMicrosecond);

void BM_SharedRegistryCollection(benchmark::State& state) {
    useTemporaryDataRoot();
    auto targeting = bannerTargeting();
    // The registry is looked up on each pass, so that lookup is part of the time.
    for (auto _ : state) collectOnce(GADSignals::sharedInstance(), targeting);
}
BENCHMARK(BM_SharedRegistryCollection)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
