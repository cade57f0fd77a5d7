#pragma once
// How a crash report leaves the process: the report URL (the base URL with every parameter
// added, keys and values percent-encoded) sent as a one-shot GET with the SDK's user agent,
// ignoring the local cache; the outcome is not looked at.
//
// The request goes straight through the platform's shared URL session until the SDK's own
// pinger exists; this file is the one place to switch.
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// Nothing when the base URL is not a valid URL (reported as an error event).
std::optional<std::string> GADCrashReportURL(const std::string& baseURL, const platform::Value::Dictionary& parameters);
void GADCrashReportPing(const std::string& url);
