#pragma once
// The validation ladder of the application configuration the SDK Core page fetches, and the
// storing of an accepted one. The answer comes from outside the SDK, so every step checks its
// kind: {"errorMessage", "isSuccessful", "appSettingsJson": JSON text of {"status": 1,
// "cache_ttl_sec", "app_id"?, entries...}}. Stateless; safe from any thread.

#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kGADApplicationIDStorageKey = "vorov_application_id";
inline constexpr const char* kGADLastRequestedAdUnitIDStorageKey = "last_requested_ad_unit_id";

struct GADRemoteConfigurationOutcome {
    // Set for every refused answer.
    std::optional<platform::Error> error;
    // The whole decoded configuration, for an accepted answer.
    std::optional<platform::Value::Dictionary> configuration;
};

// Checks the answer in order (page error; "errorMessage": internal 19; "isSuccessful" not true:
// internal 20; "appSettingsJson" not text: internal 21; text that is no JSON object: the parse
// error; "status" not 1: internal 21; no numeric "cache_ttl_sec": internal 21). An accepted
// configuration is stored: its creation time and time to live, a text "app_id" as the application
// identifier, and its entries in the configuration cache. No answer and no error stores nothing
// and is no error.
GADRemoteConfigurationOutcome GADProcessRemoteConfigurationAnswer(const std::optional<platform::Value>& answer,
                                                                  const std::optional<platform::Error>& error);
