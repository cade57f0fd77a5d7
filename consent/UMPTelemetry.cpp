/*
 * Posts an event as a notification and turns an earlier monotonic clock reading into the
 * milliseconds it reports.
 */
#include "consent/UMPTelemetry.h"

#include "consent/UMPRequestSignals.h"
#include "platform/core/Clock.h"
#include "platform/foundation/NotificationCenter.h"

using platform::Value;

void UMPPostTelemetry(const std::string& description, const std::optional<platform::Error>& error,
                      int64_t latencyMilliseconds) {
    Value::Dictionary info{{"description", Value(description)},
                           {"latency", Value(latencyMilliseconds)},
                           {"adapter_version", Value(UMPSDKVersion)}};
    // Without an error the key is absent, so observers must test for it.
    if (error) {
        info["error"] = Value::dictionary({{"domain", Value(error->domain())},
                                           {"code", Value(error->code())},
                                           {platform::kLocalizedDescriptionKey, Value(error->localizedDescription())}});
    }
    platform::NotificationCenter::defaultCenter()->post(UMPTelemetryNotification, nullptr, std::move(info));
}

int64_t UMPMillisecondsSince(double startMonotonic) {
    const double elapsed = platform::Clock::current().monotonic() - startMonotonic;
    // A start later than now gives 0 rather than a negative latency; 1.2345 seconds gives 1234.
    return elapsed <= 0 ? 0 : static_cast<int64_t>(elapsed * 1000);
}
