/*
 * Looks up single values in the dictionary a creative's action carries, and parses the JSON texts
 * of local-storage actions. GADActionParametersOfNotification comes first: its result may be null
 * and can go straight into the readers, which test for that before they search. The two parsers
 * return nullopt when the JSON parsing does, with `error` passed on to it.
 */
#include "ads/render/monitors/GADActionParameters.h"

#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADJSON.h"
#include "ads/render/actions/GADActionURLHandler.h"

// The result is a pointer, not a copy: a handler that goes on asynchronously has to copy the
// dictionary first, as the load and page-close monitors do.
const platform::Value::Dictionary* GADActionParametersOfNotification(const GADNotification& notification) {
    auto entry = notification.userInfo.find(kGADActionParametersKey);
    return entry != notification.userInfo.end() ? entry->second.asDictionary() : nullptr;
}

std::optional<std::string> GADActionParameterString(const platform::Value::Dictionary* parameters,
                                                    std::string_view key) {
    if (!parameters) return std::nullopt;
    auto entry = parameters->find(key);
    if (entry == parameters->end() || !entry->second.isString()) return std::nullopt;
    return *entry->second.asString();
}

// Tests for the key alone, so {"start": "false"} counts as present.
bool GADActionParameterPresent(const platform::Value::Dictionary* parameters, std::string_view key) {
    return parameters && parameters->find(key) != parameters->end();
}

double GADActionParameterDouble(const platform::Value::Dictionary* parameters, std::string_view key,
                                double defaultValue) {
    if (!parameters) return defaultValue;
    auto entry = parameters->find(key);
    // The default covers only a missing dictionary or key: "abc" with a default of 5 reads as 0,
    // not 5.
    return entry != parameters->end() ? entry->second.doubleValue() : defaultValue;
}

bool GADActionParameterBool(const platform::Value::Dictionary* parameters, std::string_view key) {
    if (!parameters) return false;
    auto entry = parameters->find(key);
    return entry != parameters->end() && entry->second.boolValue();
}

std::optional<platform::Value::Dictionary> GADLocalStorageEntriesFromArgs(const std::string& args,
                                                                          platform::Error* error) {
    return GADJSONDictionaryFromString(args, error);
}

std::optional<std::vector<std::string>> GADLocalStorageKeysFromArgs(const std::string& args, platform::Error* error) {
    std::optional<platform::Value::Array> array = GADJSONArrayFromString(args, error);
    if (!array) return std::nullopt;
    std::vector<std::string> keys;
    // The callback dereferences asString() unchecked and relies on the String filter: ["a", 1,
    // "b"] gives a and b. An empty array gives an empty list, not nullopt.
    GADEnumerateObjectsOfClass(&*array, platform::Value::Type::String,
                               [&](const platform::Value& key, bool&) { keys.push_back(*key.asString()); });
    return keys;
}
