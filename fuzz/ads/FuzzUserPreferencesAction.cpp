// The page's "setUserPreferences" action: any parameters either give a configuration that is a
// JSON object with a finite time stamp, or a reported error.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/core/prefs/GADUserPreferencesAction.h"
#include "ads/core/util/GADJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed || !parsed->asDictionary()) return 0;
    platform::Error error;
    auto update = GADUserPreferencesUpdateFromParameters(*parsed->asDictionary(), &error);
    if (!update) {
        if (error.localizedDescription().empty()) std::abort();
        return 0;
    }
    if (!std::isfinite(update->timestamp)) std::abort();
    if (!GADJSONStringFromObject(platform::Value(update->configuration))) std::abort();
    return 0;
}
