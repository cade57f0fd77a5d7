#pragma once
// The advertising identifier: a UUID for the device that advertising may use, released only as
// the tracking-authorization status allows. While the status is anything but authorized, the
// identifier reads as all zeros, as on the phone; where the tracking-authorization manager is
// unavailable (systems before it existed) the identifier is released.
//
// The device has no such identifier of its own here: one is drawn for the process, and tests may
// fix it. Thread-safe.

#include <optional>
#include <string>

namespace platform {

class ASIdentifierManager {
public:
    static constexpr const char* kZeroIdentifier = "00000000-0000-0000-0000-000000000000";

    static std::string advertisingIdentifier();
    static bool isAdvertisingTrackingEnabled();

    // Fixes the underlying identifier until resetForTesting, which draws a new one.
    static void setIdentifierForTesting(std::string identifier);
    static void resetForTesting();
};

}  // namespace platform
