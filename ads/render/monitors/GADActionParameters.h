#pragma once
// Reading the parameters a creative sends with an action: the "parameters" dictionary of the
// action notification, whose values are texts from the action URL's query. Every reader accepts
// anything and never fails the caller: a missing or malformed value reads as its default.

#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADNotificationCenter.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

// The notification's parameters; none when it carries no dictionary under "parameters".
const platform::Value::Dictionary* GADActionParametersOfNotification(const GADNotification& notification);
// The text under the key; none for a missing key or a value that is not text.
std::optional<std::string> GADActionParameterString(const platform::Value::Dictionary* parameters,
                                                    std::string_view key);
bool GADActionParameterPresent(const platform::Value::Dictionary* parameters, std::string_view key);
// The text's numeric reading ("12.5" is 12.5, "abc" is 0); `defaultValue` when missing.
double GADActionParameterDouble(const platform::Value::Dictionary* parameters, std::string_view key,
                                double defaultValue);
// The text's boolean reading ("true", "1", "yes" are true); false when missing.
bool GADActionParameterBool(const platform::Value::Dictionary* parameters, std::string_view key);

// A local-storage "args" text: a JSON object of entries to write, or a JSON array of keys to clear
// (only the texts among its elements; each other element is reported and skipped).
std::optional<platform::Value::Dictionary> GADLocalStorageEntriesFromArgs(const std::string& args,
                                                                          platform::Error* error);
std::optional<std::vector<std::string>> GADLocalStorageKeysFromArgs(const std::string& args, platform::Error* error);
