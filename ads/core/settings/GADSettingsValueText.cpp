/*
 * Picks the text by kind, with the plain description as the last resort for a value that yields no
 * JSON.
 */
#include "ads/core/settings/GADSettingsValueText.h"

#include "ads/core/util/GADJSON.h"

std::string GADSettingsValueText(const platform::Value& value) {
    if (const std::string* s = value.asString()) return *s;
    if (value.isNumber()) return value.stringValue();
    if (std::optional<std::string> json = GADJSONStringFromObject(value)) return *json;
    return value.description();
}
