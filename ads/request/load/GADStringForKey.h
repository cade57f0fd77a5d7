#pragma once
// Reading text out of dictionaries that come from outside the SDK, where a key may hold any kind.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// The value under the key when it is a string, else none.
inline std::optional<std::string> GADStringForKey(const platform::Value::Dictionary& dictionary, std::string_view key) {
    auto it = dictionary.find(std::string(key));
    if (it == dictionary.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}
