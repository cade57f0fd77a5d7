#pragma once
// The view-state and JSON helpers of the library. JSON text for the scripts: equal trees always
// give equal text (keys sorted, numbers in their shortest exact form), because state publishing
// compares texts to find changes.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class GADOMIDDictionaryUtil {
public:
    // Compact text of an array or dictionary made only of JSON values; nullopt for anything
    // else (a bare scalar, data, a date, a number that is not finite).
    static std::optional<std::string> stringFromJSON(const platform::Value& value);
    // The dictionary in UTF-8 JSON text; nullopt for malformed text or another top level.
    static std::optional<platform::Value> stringToJSON(std::string_view text);
};
