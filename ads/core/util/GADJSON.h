#pragma once
// JSON helpers of the SDK. Stateless, thread-safe, never throw: failures come back through the
// optional error out-parameter and give no result.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

// True for a top-level array or dictionary whose members are all JSON values (strings, finite
// numbers, booleans, null, arrays, dictionaries).
bool GADIsValidJSONObject(const platform::Value& value);

// Compact JSON text of a valid JSON object; otherwise none and internal error 22 "Invalid JSON.".
std::optional<std::string> GADJSONStringFromObject(const platform::Value& object, platform::Error* error = nullptr);
// Parses UTF-8 JSON text; fragments (a bare string, number or literal) are accepted.
std::optional<platform::Value> GADJSONObjectFromString(const std::optional<std::string_view>& text,
                                                       platform::Error* error = nullptr);
// As above, requiring an array (internal error 22 "Invalid JSON array." otherwise).
std::optional<platform::Value::Array> GADJSONArrayFromString(const std::optional<std::string_view>& text,
                                                             platform::Error* error = nullptr);
// As above, requiring a dictionary (internal error 22 "Invalid JSON object." otherwise).
std::optional<platform::Value::Dictionary> GADJSONDictionaryFromString(const std::optional<std::string_view>& text,
                                                                       platform::Error* error = nullptr);

// A copy whose values are JSON-safe: nested containers converted recursively, data and dates and
// non-finite numbers replaced by their description.
platform::Value::Dictionary GADJSONSafeDictionary(const platform::Value::Dictionary& dictionary);
std::optional<platform::Value> GADJSONSafeObject(const platform::Value& value);
// The JSON-safe form of an error: {"code", "description", "domain"}.
platform::Value GADJSONSafeError(const platform::Error& error);
