#pragma once
// Reads the SDK Core page's "setUserPreferences" action: the consent configuration (its "args",
// a JSON object in text) and the time stamp it was computed for ("start_signals_timestamp",
// seconds since boot; 0 when absent or not a finite number).

#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

struct GADUserPreferencesUpdate {
    platform::Value::Dictionary configuration;
    double timestamp = 0;
};

// None, with the parse error in `error`, when "args" is missing, not text or not a JSON object.
std::optional<GADUserPreferencesUpdate> GADUserPreferencesUpdateFromParameters(
    const platform::Value::Dictionary& parameters, platform::Error* error);
