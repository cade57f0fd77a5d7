#pragma once
// The consent SDK's telemetry: one notification per update request and per form load, on the
// default centre, without object. User info: "description" (the event), "error" (when there is
// one: a dictionary with "domain", "code" and "NSLocalizedDescription"), "latency" (integer
// milliseconds) and "adapter_version". Posted on the caller's thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

inline constexpr const char* UMPTelemetryNotification = "com.ump.post.log";

void UMPPostTelemetry(const std::string& description, const std::optional<platform::Error>& error,
                      int64_t latencyMilliseconds);

// Whole milliseconds of monotonic time since `startMonotonic` (Clock), truncated.
int64_t UMPMillisecondsSince(double startMonotonic);
