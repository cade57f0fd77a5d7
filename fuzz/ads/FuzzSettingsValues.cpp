// Live settings values from the servers: the input is a JSON object of key to value (text as a
// rule, any kind possible). Every value is applied to a settings store, then every key is read
// through every typed getter; nothing may fail, a text getter must give back what was set, and an
// interval or time-out reads as a finite number within its range (or zero or less, where that
// keeps its meaning).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/settings/GADSettingsIntervalRanges.h"
#include "platform/foundation/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept for the process: the store's queues may still run while the fuzzer exits.
    static const std::shared_ptr<GADSettings>& settings = *new std::shared_ptr(GADSettings::make(std::nullopt));
    static const platform::Value::Dictionary defaults = GADSettingsDefaultValues();

    platform::Result<platform::Value> parsed =
        platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.ok() || !parsed->isDictionary()) return 0;
    const platform::Value::Dictionary& entries = *parsed->asDictionary();
    settings->addEntriesFromDictionary(entries);

    for (const auto& [key, value] : entries) {
        settings->boolForKey(key);
        settings->integerForKey(key);
        settings->longLongForKey(key);
        settings->doubleForKey(key);
        settings->arrayForKey(key);
        settings->dictionaryForKey(key);
        std::string text = settings->stringForKey(key);
        if (const GADIntervalRange* range = GADSettingsIntervalRange(key)) {
            const double number = settings->doubleForKey(key);
            const bool kept = number <= 0 && range->nonPositive == GADIntervalRange::NonPositive::Keep;
            if (!std::isfinite(number) || (!kept && (number < range->floor || number > range->ceiling))) std::abort();
        } else if (value.isString() && text != *value.asString()) {
            std::abort();
        }
    }
    for (const auto& [key, value] : defaults) {
        settings->integerForKey(key);
        settings->stringForKey(key);
    }
    settings->resetToDefaults();
    return 0;
}
