// Memory while the SDK logs error events, as it does once per invalid input a parser is fed, for
// as long as the application runs. Each case logs a burst of error events and waits until they
// have been handled; it reports the heap in use before the first burst and after every burst, and
// what a burst keeps per event once the first one has warmed up the caches; and resident memory
// before, at its peak during and after the bursts (blocks queued faster than they run pile up). Logging off is the
// default of almost every process; logging on allow-lists the error events, so they reach the
// logger's capped queue. Beside them, the same messages formatted and thrown away: what the
// caller pays whatever the event channel does.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "ProcessMemory.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/FileLocations.h"

namespace {

using adsbench::heapInUseMB;
using adsbench::residentMB;

constexpr int kEventsPerBurst = 100000;
constexpr int kBursts = 5;

// Until every block the events queued has run, on the workers, the logger's queue and the main loop.
void settle() {
    for (int i = 0; i < 3; ++i) {
        GADSettings::sharedInstance()->flush();
        platform::DispatchQueue::waitForWorkersIdle(30);
        GADEventLogger::sharedInstance()->drainForTesting();
        platform::RunLoop::main().pump();
    }
}

void setLogging(bool on) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"logger_whitelisted_events", platform::Value(on ? R"(["com.zivire.app.error.did"])" : "[]")},
         {"logger_reporting_probability", platform::Value(on ? "2" : "-1")}});
    settle();
}

void logBurst(int burst) {
    for (int i = 0; i < kEventsPerBurst; ++i) {
        GADLogErrorEventWithFormat(nullptr, "Failed to deserialize JSON object from ad string. Input %d of burst %d",
                                   i, burst);
    }
}

void plainBurst(int burst) {
    for (int i = 0; i < kEventsPerBurst; ++i) {
        std::string message = "Failed to deserialize JSON object from ad string. Input " + std::to_string(i) +
                              " of burst " + std::to_string(burst);
        benchmark::DoNotOptimize(message);
    }
}

template <typename Burst>
void measureBursts(benchmark::State& state, Burst burst) {
    double before = 0, afterFirst = 0, afterLast = 0, residentBefore = 0, residentAfter = 0, residentPeak = 0;
    for (auto _ : state) {
        before = heapInUseMB();
        std::ofstream("/proc/self/clear_refs") << "5";
        residentBefore = residentMB("VmRSS");
        for (int b = 0; b < kBursts; ++b) {
            burst(b);
            settle();
            if (b == 0) afterFirst = heapInUseMB();
        }
        afterLast = heapInUseMB();
        residentAfter = residentMB("VmRSS");
        residentPeak = residentMB("VmHWM");
    }
    state.counters["events"] = static_cast<double>(kEventsPerBurst) * kBursts;
    state.counters["heap_before_MB"] = before;
    state.counters["heap_after_first_burst_MB"] = afterFirst;
    state.counters["heap_after_last_burst_MB"] = afterLast;
    state.counters["kept_bytes_per_event"] =
        (afterLast - afterFirst) * (1 << 20) / (static_cast<double>(kEventsPerBurst) * (kBursts - 1));
    state.counters["rss_before_MB"] = residentBefore;
    state.counters["rss_after_MB"] = residentAfter;
    state.counters["rss_peak_MB"] = residentPeak;
}

void BM_ErrorEventsMemory(benchmark::State& state) {
    setLogging(state.range(0) != 0);
    measureBursts(state, logBurst);
    setLogging(false);
}

void BM_PlainMessagesMemory(benchmark::State& state) { measureBursts(state, plainBurst); }

}  // namespace

BENCHMARK(BM_ErrorEventsMemory)->ArgName("logging")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMessagesMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const auto root = std::filesystem::temp_directory_path() / ("ads-event-log-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    platform::FileLocations::setDataRoot(root.string());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(root);
    return 0;
}
