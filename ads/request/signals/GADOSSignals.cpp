/*
 * Answers with the vendor and advertising identifiers, steered by two settings read at
 * construction and by "read_vendor_id", checked on every vendor lookup. The cached vendor
 * identifier is touched only on the serial queue, while the advertising identifier is fetched anew
 * on each call.
 */
#include "ads/request/signals/GADOSSignals.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/device/ASIdentifierManager.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/device/IdentifierForVendor.h"

const std::shared_ptr<GADOSSignals>& GADOSSignals::sharedInstance() {
    // The holder is never freed, so the instance stays usable during process exit.
    static const auto* instance = new std::shared_ptr<GADOSSignals>(make());
    return *instance;
}

std::shared_ptr<GADOSSignals> GADOSSignals::make() { return std::shared_ptr<GADOSSignals>(new GADOSSignals()); }

GADOSSignals::GADOSSignals()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.os-signals", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)) {
    const auto& settings = GADSettings::sharedInstance();
    useCachedIDFV_ = settings->boolForKey("mem_vendor_id");
    disableDeviceString_ = settings->boolForKey("disable_device_unc");
}

std::optional<std::string> GADOSSignals::vendorString() {
    // Tested before the cache, so switching the setting off also hides an identifier already
    // cached.
    if (!GADSettings::sharedInstance()->boolForKey("read_vendor_id")) return std::nullopt;
    if (!useCachedIDFV_) return platform::IdentifierForVendor::current();
    std::string vendor;
    lockQueue_->sync([&] {
        // An empty answer is asked again next time.
        if (vendorString_.empty()) vendorString_ = platform::IdentifierForVendor::current().value_or("");
        vendor = vendorString_;
    });
    // A missing identifier arrives here as an empty text, while the uncached path passes nullopt
    // on.
    return vendor;
}

std::string GADOSSignals::deviceString() const { return platform::ASIdentifierManager::advertisingIdentifier(); }

std::string GADOSSignals::deviceStringWithATTStatus(long status) const {
    // With the setting on, 2 (denied) gives zeros, while -1 fails the first test and gives the
    // advertising identifier.
    if (status >= 0 && status != static_cast<long>(platform::ATTrackingManagerAuthorizationStatus::Authorized) &&
        disableDeviceString_) {
        return kGADZeroDeviceString;
    }
    return deviceString();
}

long GADTrackingAuthorizationStatus() {
    if (!platform::ATTrackingManager::isAvailable()) return -1;
    return static_cast<long>(platform::ATTrackingManager::trackingAuthorizationStatus());
}

bool GADIsLimitAdTrackingEnabled() { return true; }

std::string GADLimitAdTrackingSignalValue() { return GADIsLimitAdTrackingEnabled() ? "1" : "0"; }
