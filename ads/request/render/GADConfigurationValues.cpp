/*
 * Looks a key up and hands its value back only when it has the kind asked for. The readers go
 * through valueFor and test the kind before they dereference the pointer, so a missing key and a
 * mistyped value leave by the same exit.
 */
#include "ads/request/render/GADConfigurationValues.h"

namespace {

// The pointer aims into the caller's dictionary, so it must not outlive it; the readers copy out
// of it before they return.
const platform::Value* valueFor(const platform::Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

}  // namespace

std::optional<std::string> GADConfigurationString(const platform::Value::Dictionary& dictionary, const char* key) {
    const platform::Value* value = valueFor(dictionary, key);
    if (!value || !value->isString()) return std::nullopt;
    return *value->asString();
}

// ["a", 5, "b"] gives {"a", "b"} and [5] an empty list, while a plain 5 gives nullopt.
std::optional<std::vector<std::string>> GADConfigurationStrings(const platform::Value::Dictionary& dictionary,
                                                                const char* key) {
    const platform::Value* value = valueFor(dictionary, key);
    if (!value || !value->isArray()) return std::nullopt;
    std::vector<std::string> strings;
    for (const platform::Value& member : *value->asArray()) {
        if (member.isString()) strings.push_back(*member.asString());
    }
    return strings;
}

bool GADConfigurationBool(const platform::Value::Dictionary& dictionary, const char* key) {
    const platform::Value* value = valueFor(dictionary, key);
    return value && (value->isBool() || value->isNumber()) && value->boolValue();
}

std::optional<double> GADConfigurationNumber(const platform::Value::Dictionary& dictionary, const char* key) {
    const platform::Value* value = valueFor(dictionary, key);
    if (!value || !value->isNumber() || value->isBool()) return std::nullopt;
    return value->doubleValue();
}

// A copy; callers cannot tell a missing value from an empty dictionary.
platform::Value::Dictionary GADConfigurationDictionary(const platform::Value::Dictionary& dictionary, const char* key) {
    const platform::Value* value = valueFor(dictionary, key);
    if (!value || !value->isDictionary()) return {};
    return *value->asDictionary();
}
