#pragma once
// The scripts the SDK runs in a publisher's registered web view: the replies to a signal request
// and the app-level signals global. Page-supplied and error texts enter the replies only as JSON
// string values, so no quote or crafted identifier can break out of the reply or run script.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// window.postMessage({"paw_id":…,"sdk_ttl_ms":…,"signal":…}, '*');
std::string GADPAWSignalMessageScript(const std::string& identifier, const std::string& signal, int64_t timeToLiveMs);
// window.postMessage({"error":…,"paw_id":…,"sdk_ttl_ms":…}, '*');
std::string GADPAWErrorMessageScript(const std::string& identifier, const std::string& error, int64_t timeToLiveMs);

// {"eid" (only with allow-listed active experiments), "pn", "vc", "js"}.
platform::Value::Dictionary GADPAWAppLevelSignalsDictionary();
// The setting "paw:app_level_signals_script" with "@PAW_APP_LEVEL_SIGNALS_BASE_64@" replaced by
// the Base64 of the JSON of the signals, each value itself Base64 of its text. None when the
// signals cannot be written as JSON (reported).
std::optional<std::string> GADPAWAppLevelSignalsScript(const platform::Value::Dictionary& signals);
