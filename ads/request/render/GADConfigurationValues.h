#pragma once
// Typed reads of the server's loosely typed ad configurations and "common" block. A value of
// the wrong kind reads as absent, never as an error.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

std::optional<std::string> GADConfigurationString(const platform::Value::Dictionary& dictionary, const char* key);
// The string members of an array value; non-text members are skipped.
std::optional<std::vector<std::string>> GADConfigurationStrings(const platform::Value::Dictionary& dictionary,
                                                                const char* key);
// A boolean or a number (non-zero is true); false otherwise.
bool GADConfigurationBool(const platform::Value::Dictionary& dictionary, const char* key);
std::optional<double> GADConfigurationNumber(const platform::Value::Dictionary& dictionary, const char* key);
platform::Value::Dictionary GADConfigurationDictionary(const platform::Value::Dictionary& dictionary, const char* key);
