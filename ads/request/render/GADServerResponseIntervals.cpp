/*
 * Bounds the interval entries of an ad answer that it takes by value, and returns the changed
 * copy. Two key tables drive one template, which looks each key up in a dictionary and keeps,
 * replaces or removes its value. The "common" dictionary goes through the first table and every
 * dictionary in "ad_configs" through the second; containers of another kind are left as they came.
 */
#include "ads/request/render/GADServerResponseIntervals.h"

#include <string>

#include "ads/core/dispatch/GADServerInterval.h"
#include "ads/core/logging/GADLogger.h"

namespace {

struct BoundedKey {
    const char* key;
    GADIntervalRange range;
    // What zero or less turns off, for the console; none when nothing is turned off.
    const char* offWhenNonPositive = nullptr;
};

// Seconds, except the render time-out in milliseconds. Zero or less keeps its meaning: no
// refresh, no preload delay, an invalid render time-out.
constexpr BoundedKey kCommonKeys[] = {
    {"refresh_interval", {30, 3600}, "refresh"},
    {"refresh_load_delay_time_interval", {0, 3600}},
};
// The first range is 1 to 60 seconds written in milliseconds; 86400 seconds is one day.
constexpr BoundedKey kAdConfigurationKeys[] = {
    {"render_timeout_ms", {1000, 60000}},
    {"close_button_animation_duration", {0, 5}},
    {"max_background_time_without_dismissing", {0, 86400}},
};

// Edits the dictionary in place. N is deduced from the table, so a new row needs no other change.
template <size_t N>
void bound(platform::Value::Dictionary& dictionary, const BoundedKey (&keys)[N]) {
    for (const BoundedKey& entry : keys) {
        auto it = dictionary.find(entry.key);
        // An absent key stays absent; no default is put in its place.
        if (it == dictionary.end()) continue;
        if (it->second.isNull()) {
            GADLogger::sharedInstance().logFeature("0", "error", "<Zivire> Ignoring server value of %@: null is not a finite number.",
                                                   std::string(entry.key));
            dictionary.erase(it);
            // The iterator is invalid after the erase, so the loop must move on here.
            continue;
        }
        std::optional<platform::Value> value =
            GADBoundedServerIntervalValue(entry.key, it->second, entry.range, GADIntervalText::Ignored);
        if (value) {
            // Runs on the value the helper handed back: a refresh_interval that is still 0 there
            // is stored as 0 and logged as "refresh is off". Rows without an off text skip the
            // log.
            if (entry.offWhenNonPositive && value->isNumber() && !value->isBool() && value->doubleValue() <= 0) {
                GADLogger::sharedInstance().logFeature("0", "default", "<Zivire> Server value of %@ is %f: %@ is off.",
                                                       std::string(entry.key), value->doubleValue(),
                                                       std::string(entry.offWhenNonPositive));
            }
            it->second = std::move(*value);
        } else {
            dictionary.erase(it);
        }
    }
}

}  // namespace

platform::Value::Dictionary GADServerResponseWithBoundedIntervals(platform::Value::Dictionary configuration) {
    if (auto common = configuration.find("common"); common != configuration.end()) {
        if (platform::Value::Dictionary* dictionary = common->second.asDictionary()) bound(*dictionary, kCommonKeys);
    }
    if (auto configurations = configuration.find("ad_configs"); configurations != configuration.end()) {
        if (platform::Value::Array* array = configurations->second.asArray()) {
            for (platform::Value& entry : *array) {
                if (platform::Value::Dictionary* adConfiguration = entry.asDictionary()) bound(*adConfiguration, kAdConfigurationKeys);
            }
        }
    }
    return configuration;
}
