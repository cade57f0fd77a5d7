/*
 * Finds an action parameter by key and reads it as text, boolean or number, with all three typed
 * readers going through the one lookup.
 */
#include "ads/render/mraid/GADMRAIDParameters.h"

#include "ads/render/actions/GADActionNames.h"

const platform::Value* GADMRAIDParameterValue(const platform::Value::Dictionary* parameters, std::string_view key) {
    if (!parameters) return nullptr;
    auto found = parameters->find(key);
    // The spelling as given wins when both are present; for "offsetX" the second try is "offsetx".
    if (found == parameters->end()) found = parameters->find(GADLowercasedASCII(std::string(key)));
    return found == parameters->end() ? nullptr : &found->second;
}

std::optional<std::string> GADMRAIDParameterString(const platform::Value::Dictionary* parameters, std::string_view key) {
    const platform::Value* value = GADMRAIDParameterValue(parameters, key);
    // Unlike the boolean and numeric readers, this one converts nothing: a value of another type
    // counts as missing.
    if (!value || !value->isString()) return std::nullopt;
    return *value->asString();
}

bool GADMRAIDParameterBool(const platform::Value::Dictionary* parameters, std::string_view key) {
    const platform::Value* value = GADMRAIDParameterValue(parameters, key);
    return value && value->boolValue();
}

double GADMRAIDParameterDouble(const platform::Value::Dictionary* parameters, std::string_view key, double defaultValue) {
    const platform::Value* value = GADMRAIDParameterValue(parameters, key);
    return value ? value->doubleValue() : defaultValue;
}
