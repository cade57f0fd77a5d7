#pragma once
// Reading the parameters of an MRAID action. The creative names them in camel case
// ("offsetX", "forceOrientation"), but the action bridge lower-cases every query name, so a
// parameter is looked up as written and then in lower case.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// The value under the key, or under its lower-case form; none when neither is there.
const platform::Value* GADMRAIDParameterValue(const platform::Value::Dictionary* parameters, std::string_view key);
// The text under the key; none when missing or not text.
std::optional<std::string> GADMRAIDParameterString(const platform::Value::Dictionary* parameters, std::string_view key);
// The boolean reading of the value ("true", "1", "yes" are true); false when missing.
bool GADMRAIDParameterBool(const platform::Value::Dictionary* parameters, std::string_view key);
// The numeric reading of the value; `defaultValue` when missing.
double GADMRAIDParameterDouble(const platform::Value::Dictionary* parameters, std::string_view key, double defaultValue);
