/*
 * Turns the page's action parameters into a typed update, refusing those without a readable
 * configuration but tolerating a bad time stamp.
 */
#include "ads/core/prefs/GADUserPreferencesAction.h"

#include <cmath>

#include "ads/core/util/GADJSON.h"

std::optional<GADUserPreferencesUpdate> GADUserPreferencesUpdateFromParameters(
    const platform::Value::Dictionary& parameters, platform::Error* error) {
    GADUserPreferencesUpdate update;
    if (auto it = parameters.find("start_signals_timestamp"); it != parameters.end() && it->second.isNumber()) {
        // NaN is refused as well: kept as the last stamp, it would compare false with everything
        // and let older updates through.
        double timestamp = it->second.doubleValue();
        // An infinite stamp would shut out every later update for the process.
        if (std::isfinite(timestamp)) update.timestamp = timestamp;
    }
    auto args = parameters.find("args");
    std::optional<std::string_view> text;
    // The view points into the caller's parameters, which outlive the parse.
    if (args != parameters.end() && args->second.isString()) text = *args->second.asString();
    std::optional<platform::Value::Dictionary> configuration = GADJSONDictionaryFromString(text, error);
    if (!configuration) return std::nullopt;
    update.configuration = std::move(*configuration);
    return update;
}
