#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// One key written and made durable (atomic file replacement with fsync), with a typical
// handful of other keys in the suite.
void BM_UserDefaultsWriteAndSynchronize(benchmark::State& state) {
    platform::TemporaryDataRoot root;
    platform::UserDefaults::resetForTesting();
    auto defaults = platform::UserDefaults::suite("bench");
    for (int i = 0; i < 20; ++i) defaults->setObject("IABTCF_key" + std::to_string(i), "value" + std::to_string(i));
    int64_t n = 0;
    for (auto _ : state) {
        defaults->setObject("counter", ++n);
        if (!defaults->synchronize()) state.SkipWithError("write failed");
    }
    defaults.reset();
    platform::UserDefaults::resetForTesting();
}
BENCHMARK(BM_UserDefaultsWriteAndSynchronize)->Unit(benchmark::kMicrosecond);

// The in-memory part of a write (the file is written later, coalesced).
void BM_UserDefaultsSetObject(benchmark::State& state) {
    platform::TemporaryDataRoot root;
    platform::UserDefaults::resetForTesting();
    auto defaults = platform::UserDefaults::suite("bench");
    int64_t n = 0;
    for (auto _ : state) defaults->setObject("counter", ++n);
    defaults.reset();
    platform::UserDefaults::resetForTesting();
}
BENCHMARK(BM_UserDefaultsSetObject);

}  // namespace
