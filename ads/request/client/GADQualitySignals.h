#pragma once
// The quality signals of client-side request building: recent click timings and session time
// from the signals' "quality_signals" map, a random correlator and a privacy code.

#include <string>

#include "platform/foundation/Value.h"

// {"pcl", "pseq_nums" (each only when non-empty), "time_in_session", "sst", "c", "guci"}.
platform::Value::Dictionary GADQualitySignalsDictionary(const platform::Value::Dictionary& signals);
// "0.0.0.0.0.0.0.<n>": n adds 2 for "p_signals" "tfua", 8 for its "npa", 128 for a consent
// platform identifier ("fwd_info" "IABTCF_CmpSdkID") of 300.
std::string GADPrivacyCodeString(const platform::Value::Dictionary& signals);
