#pragma once
// The device identifiers under the tracking-authorization status, and the small free functions
// on the device that requests and user preferences read.
// Thread-safe: the vendor identifier is cached on the object's serial queue.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {
class DispatchQueue;
}

inline constexpr const char* kGADZeroDeviceString = "00000000-0000-0000-0000-000000000000";

class GADOSSignals {
public:
    static const std::shared_ptr<GADOSSignals>& sharedInstance();
    // Reads "mem_vendor_id" and "disable_device_unc" now.
    static std::shared_ptr<GADOSSignals> make();

    // None while "read_vendor_id" is off. With "mem_vendor_id" the first non-empty answer is kept.
    std::optional<std::string> vendorString();
    // The advertising identifier.
    std::string deviceString() const;
    // The all-zero identifier for a known status (0 or more) other than authorized (3) while
    // "disable_device_unc" is on; the advertising identifier otherwise.
    std::string deviceStringWithATTStatus(long status) const;

private:
    GADOSSignals();

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    bool useCachedIDFV_ = true;
    bool disableDeviceString_ = true;
    std::string vendorString_;
};

// 0 not determined, 1 restricted, 2 denied, 3 authorized; -1 without a tracking manager.
long GADTrackingAuthorizationStatus();
// Always true on the systems this SDK runs on: tracking is decided by the authorization.
bool GADIsLimitAdTrackingEnabled();
// "1" or "0".
std::string GADLimitAdTrackingSignalValue();
