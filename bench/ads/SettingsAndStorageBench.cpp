// GADSettings typed reads, the hot path of the whole SDK, beside a plain hash-map lookup of the
// same key (the yardstick), and key/value storage writes.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "platform/foundation/FileLocations.h"

namespace {

const std::shared_ptr<GADSettings>& settings() {
    // Never destroyed: its queues may still run while the process exits.
    static const auto* instance = new std::shared_ptr<GADSettings>([] {
        auto s = GADSettings::make(std::nullopt);
        s->addEntriesFromDictionary({{"jsti", platform::Value("12")}});
        s->flush();
        return s;
    }());
    return *instance;
}

// The same defaults in a plain hash map: what a read costs without the store around it.
const std::unordered_map<std::string, platform::Value>& plainMap() {
    static const auto* map = [] {
        platform::Value::Dictionary defaults = GADSettingsDefaultValues();
        return new std::unordered_map<std::string, platform::Value>(defaults.begin(), defaults.end());
    }();
    return *map;
}

// Keys made once, so that neither side pays for building the key text.
const std::string kIntegerKey = "refresh_interval";
const std::string kBoolKey = "enable_csrb";
const std::string kStringKey = "sc_html_url";

void BM_PlainMapInteger(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plainMap().find(kIntegerKey)->second.integerValue());
}
BENCHMARK(BM_PlainMapInteger);

void BM_SettingsIntegerForKeyMadeKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settings()->integerForKey(kIntegerKey));
}
BENCHMARK(BM_SettingsIntegerForKeyMadeKey);

void BM_PlainMapBool(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plainMap().find(kBoolKey)->second.boolValue());
}
BENCHMARK(BM_PlainMapBool);

void BM_SettingsBoolForKeyMadeKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settings()->boolForKey(kBoolKey));
}
BENCHMARK(BM_SettingsBoolForKeyMadeKey);

// A string getter returns its own copy of the text, so the yardstick copies it too.
void BM_PlainMapString(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::string(*plainMap().find(kStringKey)->second.asString()));
}
BENCHMARK(BM_PlainMapString);

void BM_SettingsStringForKeyMadeKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settings()->stringForKey(kStringKey));
}
BENCHMARK(BM_SettingsStringForKeyMadeKey);

// objectForKey returns its own copy of the value, so the yardstick copies it too.
void BM_PlainMapObject(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<platform::Value> value = plainMap().find(kIntegerKey)->second;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_PlainMapObject);

void BM_SettingsObjectForKeyMadeKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settings()->objectForKey(kIntegerKey));
}
BENCHMARK(BM_SettingsObjectForKeyMadeKey);

void BM_SettingsIntegerForKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settings()->integerForKey("refresh_interval"));
}
BENCHMARK(BM_SettingsIntegerForKey);

void BM_SettingsIntegerForKeyLiveText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settings()->integerForKey("jsti"));
}
BENCHMARK(BM_SettingsIntegerForKeyLiveText);

void BM_SettingsBoolForKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settings()->boolForKey("enable_csrb"));
}
BENCHMARK(BM_SettingsBoolForKey);

void BM_SettingsDoubleForKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settings()->doubleForKey("force_web_view_load"));
}
BENCHMARK(BM_SettingsDoubleForKey);

void BM_SettingsStringForKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settings()->stringForKey("sc_html_url"));
}
BENCHMARK(BM_SettingsStringForKey);

void BM_SettingsArrayForKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settings()->arrayForKey("unhandled_action_whitelist"));
}
BENCHMARK(BM_SettingsArrayForKey);

void BM_SettingsIntegerForKeyThreads(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settings()->integerForKey("refresh_interval"));
}
BENCHMARK(BM_SettingsIntegerForKeyThreads)->Threads(4);

void BM_SettingsDefaultValues(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(GADSettingsDefaultValues());
}
BENCHMARK(BM_SettingsDefaultValues);

// One changed row per iteration, written behind on the write queue; the flush every 100 rows
// keeps the measure honest about the writes themselves.
void BM_StorageSetString(benchmark::State& state) {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "bench_ads_storage";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    auto storage = GADSQLStorage::make(path.string());
    int64_t i = 0;
    for (auto _ : state) {
        storage->setString(std::to_string(i), "key" + std::to_string(i % 50));
        if (++i % 100 == 0) storage->flush();
    }
    storage->flush();
    state.SetItemsProcessed(i);
}
BENCHMARK(BM_StorageSetString);

}  // namespace

BENCHMARK_MAIN();
