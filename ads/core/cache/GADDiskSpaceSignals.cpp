/*
 * Reads the device's free and total disk space into a dictionary, or returns nothing and fills in
 * an error when the figures are unavailable.
 */
#include "ads/core/cache/GADDiskSpaceSignals.h"

#include "ads/core/logging/GADEventLog.h"
#include "platform/system/DeviceSignals.h"

std::optional<platform::Value::Dictionary> GADDiskSpaceSignals(platform::Error* error) {
    auto space = platform::DeviceSignals::diskSpace();
    if (!space) {
        // Callers may pass null here; the error event is logged either way.
        if (error) *error = platform::Error::withDescription("NSCocoaErrorDomain", 260, "The file system could not be read.");
        GADLogErrorEvent(nullptr, "Failed to obtain system memory info.");
        return std::nullopt;
    }
    return platform::Value::Dictionary{
        {"disk_free_bytes", platform::Value(static_cast<unsigned long long>(space->freeBytes))},
        {"disk_total_bytes", platform::Value(static_cast<unsigned long long>(space->totalBytes))}};
}
