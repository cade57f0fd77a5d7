// SDK start's adapter set-up with five adapters named by the remote configuration, one of which
// answers 20 ms late, from the start call to the start's completion; beside it the same five
// calls made on threads and awaited (the yardstick). The difference is the cost of the
// operations, the statuses and the completion group.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ads/core/storage/GADCLDCache.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/setup/GADAdapterInitializer.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/FileLocations.h"

namespace {

using platform::Value;

constexpr double kSlowAnswerSeconds = 0.02;

// The static initialiser runs the lambda once per process. Google Benchmark may call a benchmark
// function several times while it settles the iteration count, and later calls find the adapters
// registered and the settings stored.
void prepare() {
    static const bool done = [] {
        auto root = std::filesystem::temp_directory_path() / "sonvale-bench-adapter-setup";
        std::filesystem::create_directories(root);
        platform::FileLocations::setDataRoot(root.string());
        Value::Dictionary config;
        for (int i = 0; i < 5; ++i) {
            const std::string name = "BenchAdapter" + std::to_string(i);
            const bool slow = i == 4;
            GADAdapterClassBuilder(name)
                .conformsTo(kGADMediationAdapterProtocol)
                .adapterVersion({1, 0, 0})
                .setUp([slow](auto, GADMediationAdapterSetUpCompletionBlock done) {
                    // Adapters 0 to 3 answer inside the set-up call itself; adapter 4 answers from
                    // the global queue 20 ms later, so the start can't complete on the synchronous
                    // answers alone.
                    if (slow) {
                        platform::DispatchQueue::global()->after(kSlowAnswerSeconds, [done] { done(std::nullopt); });
                    } else {
                        done(std::nullopt);
                    }
                })
                .registerIn(platform::ClassRegistry::shared());
            // Keyed by the class name registered just above, so that each configured entry has an
            // adapter class behind it.
            config[name] = Value::dictionary({{"data", Value::array({Value::dictionary({{"format", "banner"}})})}});
        }
        GADCLDCacheStoreSettings({{kGADCLDCacheCreationKey, Value(GADCLDCacheCurrentTime())},
                                  {kGADCLDCacheTTLKey, Value(-1)},
                                  {"initializer_settings", Value::dictionary({{"config", Value(config)}})}});
        return true;
    }();
    (void)done;
}

void BM_AdapterSetUpAtStart(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        auto initializer = GADAdapterInitializer::make();
        // The completion fulfils the promise and get() blocks this thread without running a main
        // loop, so the completion has to arrive without this thread's help. A second completion
        // would make set_value throw.
        std::promise<size_t> ready;
        initializer->startWithMediationInitializationEnabled(true, [&ready](const GADInitializationStatus& status) {
            ready.set_value(status.adapterStatusesByClassName.size());
        });
        // Five configured adapters plus one further status make the expected 6.
        if (ready.get_future().get() != 6) state.SkipWithError("not every adapter reported");
    }
}
// Real time, because the benchmark thread spends the 20 ms blocked and its CPU time would hardly
// show the wait.
BENCHMARK(BM_AdapterSetUpAtStart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FiveCallsOnThreads(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::thread> threads;
        std::atomic<int> answered{0};
        for (int i = 0; i < 5; ++i) {
            threads.emplace_back([i, &answered] {
                // The same delay as the late adapter's, so it cancels out when the two results are
                // subtracted.
                if (i == 4) std::this_thread::sleep_for(std::chrono::duration<double>(kSlowAnswerSeconds));
                ++answered;
            });
        }
        for (auto& thread : threads) thread.join();
        benchmark::DoNotOptimize(answered.load());
    }
}
BENCHMARK(BM_FiveCallsOnThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
