#pragma once
// Small readers built on the settings store.

#include "platform/foundation/Value.h"

// The experiment identifiers (setting "experiment_ids") sent with requests and crash reports.
platform::Value::Array GADExperimentIDs();
// For each key listed in "gads:fwd_ud", the standard user defaults' value, when present.
platform::Value::Dictionary GADForwardedUserDefaults();
// For each entry of "log_fwd_ud" (stored key -> parameter name), the cached defaults' value under
// the stored key as text, under the parameter name. The cached defaults are the JSON object
// kept in the key/value storage under "cached_defaults".
platform::Value::Dictionary GADForwardedDefaultsForLogging();
