/*
 * Checks, writes and parses JSON, and converts arbitrary values into a form that JSON can hold.
 * Writing validates the whole tree first, so the serialiser is called only with values that
 * passed. The array and dictionary parsers build on the general one and add a check of the
 * top-level type. The conversion walks containers through two functions that call each other and
 * turns unsupported leaves into text.
 */
#include "ads/core/util/GADJSON.h"

#include <cmath>

#include "ads/core/errors/GADErrors.h"

namespace {

bool isJSONValue(const platform::Value& value, int depth) {
    // Bounds the recursion. The top-level container has depth 0 and its members depth 1, so a
    // value at depth 513 makes the whole tree invalid.
    if (depth > 512) return false;
    switch (value.type()) {
        case platform::Value::Type::Null:
        case platform::Value::Type::Bool:
        case platform::Value::Type::Int:
        case platform::Value::Type::UInt:
        case platform::Value::Type::String: return true;
        case platform::Value::Type::Float:
        // JSON has no notation for NaN or infinity.
        case platform::Value::Type::Double: return std::isfinite(value.doubleValue());
        case platform::Value::Type::Data:
        case platform::Value::Type::Date: return false;
        case platform::Value::Type::Array:
            for (const platform::Value& item : *value.asArray()) {
                if (!isJSONValue(item, depth + 1)) return false;
            }
            return true;
        case platform::Value::Type::Dictionary:
            for (const auto& [key, item] : *value.asDictionary()) {
                if (!isJSONValue(item, depth + 1)) return false;
            }
            return true;
    }
    // Reached only for a type value outside the cases above.
    return false;
}

void setError(platform::Error* out, const char* message) {
    // Callers may pass no error object, and the message is then dropped.
    if (out) *out = GADInternalErrorWithCode(GADInternalErrorGeneral, message);
}

}  // namespace

bool GADIsValidJSONObject(const platform::Value& value) {
    // Bare strings and numbers are refused here although the parser accepts them: the text 5 can
    // be parsed, but its value cannot be written back by GADJSONStringFromObject.
    return (value.isArray() || value.isDictionary()) && isJSONValue(value, 0);
}

std::optional<std::string> GADJSONStringFromObject(const platform::Value& object, platform::Error* error) {
    if (!GADIsValidJSONObject(object)) {
        setError(error, "Invalid JSON.");
        return std::nullopt;
    }
    return object.toJSON(platform::Value::JSONStyle::Compact);
}

std::optional<platform::Value> GADJSONObjectFromString(const std::optional<std::string_view>& text,
                                                       platform::Error* error) {
    // Missing text gives none and leaves the error object untouched, so callers should test the
    // result and not the error.
    if (!text) return std::nullopt;
    platform::Result<platform::Value> parsed = platform::Value::fromJSON(*text);
    if (!parsed.ok()) {
        // The parser's own error is passed on unchanged; the fixed messages of the callers below
        // are used only when parsing succeeded but the top-level type is wrong.
        if (error) *error = parsed.error();
        return std::nullopt;
    }
    return std::move(parsed).value();
}

std::optional<platform::Value::Array> GADJSONArrayFromString(const std::optional<std::string_view>& text,
                                                             platform::Error* error) {
    std::optional<platform::Value> object = GADJSONObjectFromString(text, error);
    if (!object) return std::nullopt;
    if (!object->isArray()) {
        setError(error, "Invalid JSON array.");
        return std::nullopt;
    }
    // The parsed value is a local, so its array can be moved out instead of copied.
    return std::move(*object->asArray());
}

std::optional<platform::Value::Dictionary> GADJSONDictionaryFromString(const std::optional<std::string_view>& text,
                                                                       platform::Error* error) {
    std::optional<platform::Value> object = GADJSONObjectFromString(text, error);
    if (!object) return std::nullopt;
    if (!object->isDictionary()) {
        setError(error, "Invalid JSON object.");
        return std::nullopt;
    }
    return std::move(*object->asDictionary());
}

platform::Value::Dictionary GADJSONSafeDictionary(const platform::Value::Dictionary& dictionary) {
    // Keys are strings already; only the values need converting.
    platform::Value::Dictionary out;
    for (const auto& [key, value] : dictionary) {
        // GADJSONSafeObject returns a value on each of its paths, so no key is lost in the
        // conversion.
        if (std::optional<platform::Value> safe = GADJSONSafeObject(value)) out.emplace(key, std::move(*safe));
    }
    return out;
}

// Containers are handled first and rebuilt member by member, so an array keeps its length and
// order. What remains is a leaf: it is returned as it is when JSON can hold it, otherwise as its
// description.
std::optional<platform::Value> GADJSONSafeObject(const platform::Value& value) {
    if (const platform::Value::Dictionary* dictionary = value.asDictionary()) {
        return platform::Value(GADJSONSafeDictionary(*dictionary));
    }
    if (const platform::Value::Array* array = value.asArray()) {
        platform::Value::Array out;
        out.reserve(array->size());
        for (const platform::Value& item : *array) {
            if (std::optional<platform::Value> safe = GADJSONSafeObject(item)) out.push_back(std::move(*safe));
        }
        return platform::Value(std::move(out));
    }
    // Depth 0 is enough because only leaves get this far.
    if (isJSONValue(value, 0)) return value;
    return platform::Value(value.description());
}

platform::Value GADJSONSafeError(const platform::Error& error) {
    platform::Value::Dictionary out;
    out["code"] = platform::Value(static_cast<long long>(error.code()));
    out["description"] = platform::Value(error.localizedDescription());
    out["domain"] = platform::Value(error.domain());
    return platform::Value(std::move(out));
}
