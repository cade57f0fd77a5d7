// Costs of the dispatch primitives every component leans on.
#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

// Posts N empty blocks to a serial queue, then waits for them with a sync.
void BM_SerialQueueAsyncThenDrain(benchmark::State& state) {
    auto queue = DispatchQueue::makeSerial("bench.serial");
    const int64_t n = state.range(0);
    int64_t counter = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < n; ++i) queue->async([&counter] { ++counter; });
        queue->sync([] {});
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SerialQueueAsyncThenDrain)->Arg(1)->Arg(100)->Arg(10000);

// Posts N blocks to the main queue from the main thread, then drains them with one pump.
void BM_MainQueueAsyncThenPump(benchmark::State& state) {
    RunLoop& loop = RunLoop::main();
    const int64_t n = state.range(0);
    int64_t counter = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < n; ++i) DispatchQueue::main()->async([&counter] { ++counter; });
        loop.pump();
    }
    if (counter != state.iterations() * n) state.SkipWithError("pump left blocks behind");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MainQueueAsyncThenPump)->Arg(1)->Arg(100)->Arg(10000);

// A sync to an idle serial queue (runs on the caller) and to one a worker is draining.
void BM_SerialQueueSyncRoundTrip(benchmark::State& state) {
    auto queue = DispatchQueue::makeSerial("bench.sync");
    const bool busy = state.range(0) != 0;
    int64_t counter = 0;
    for (auto _ : state) {
        if (busy) queue->async([&counter] { ++counter; });
        queue->sync([&counter] { ++counter; });
    }
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_SerialQueueSyncRoundTrip)->Arg(0)->Arg(1)->ArgName("busy");

// A worker's sync to the main queue, answered by the main loop.
void BM_MainQueueSyncFromWorker(benchmark::State& state) {
    RunLoop& loop = RunLoop::main();
    auto worker = DispatchQueue::makeSerial("bench.worker");
    for (auto _ : state) {
        std::atomic<bool> done{false};
        worker->async([&done] {
            DispatchQueue::main()->sync([] {});
            done = true;
        });
        loop.runUntil([&done] { return done.load(); }, 10);
    }
}
BENCHMARK(BM_MainQueueSyncFromWorker);

}  // namespace
}  // namespace platform

BENCHMARK_MAIN();
