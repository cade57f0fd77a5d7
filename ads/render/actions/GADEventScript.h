#pragma once
// The SDK's road back into a page: a call of the page's global VIRA_ReceiveMessage with an event
// name and its parameters as a JSON object.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

inline constexpr const char* kGADReceiveMessageFunction = "VIRA_ReceiveMessage";

// "VIRA_ReceiveMessage('name', {json});", or "VIRA_ReceiveMessage('name');" without parameters.
// The name is not escaped. Parameters that make no JSON leave the second argument empty, so the
// call fails in the page and nowhere else.
std::string GADJSReceiveMessageScript(const std::string& name, const std::optional<platform::Value::Dictionary>& parameters);

// {"version": the SDK's version tag, "device": the device submodel} under the given entries.
platform::Value::Dictionary GADSDKEventParameters(const std::optional<platform::Value::Dictionary>& parameters);
