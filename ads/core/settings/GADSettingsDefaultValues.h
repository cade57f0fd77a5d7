#pragma once
// The built-in defaults of every GADSettings key: 396 keys whose values are numbers, strings,
// JSON text of arrays and dictionaries, and scripts inflated from the binary's compressed block.
// Each call builds a new table; it keeps no state and may run on any thread.

#include "platform/foundation/Value.h"

inline constexpr const char* kGADSDKRequestIdentifier = "vira-sdk-i-v12.1.0";

platform::Value::Dictionary GADSettingsDefaultValues();
