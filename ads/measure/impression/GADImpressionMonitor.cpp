/*
 * Translates the configured type into a notification name and observes that name on the ad; the
 * block forwards what it receives and keeps no state of its own.
 */
#include "ads/measure/impression/GADImpressionMonitor.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/request/load/GADAdContent.h"

namespace {

const char* observedNotificationForType(int64_t type) {
    switch (type) {
        case 1: return "com.zivire.ad.one-pixel-impression.did";
        case 2: return "com.zivire.ad.attached-format.did";
        default: return nullptr;
    }
}

}  // namespace

void GADImpressionMonitor::addMonitorToAd(const std::shared_ptr<platform::Object>& ad, GADMonitorOwner& owner,
                                          const platform::Value::Dictionary& adConfiguration) {
    owner.addMonitor(make(ad, GADIntegerForKey(&adConfiguration, "impression_type", -1)));
}

std::shared_ptr<GADImpressionMonitor> GADImpressionMonitor::make(const std::shared_ptr<platform::Object>& ad,
                                                                  int64_t impressionDefinition) {
    std::shared_ptr<GADImpressionMonitor> monitor(new GADImpressionMonitor());
    // Type 3 is a valid choice of no impression, so it leaves before the lookup, which has no name
    // for it and would lead to a logged error.
    if (impressionDefinition == 3) return monitor;
    const char* name = observedNotificationForType(impressionDefinition);
    if (!name) {
        GADLogErrorEventWithFormat(GADEventContextForObject(ad), "Invalid impression type: %ld", impressionDefinition);
        return monitor;
    }
    if (!ad) return monitor;
    // There is no once-only latch: every notice with an object is passed on, so with type 1 a
    // single impression rests on GADOnePixelImpressionMonitor posting once.
    monitor->observers_.addObserverForName(name, ad, nullptr, [](const GADNotification& notification) {
        if (!notification.object) return;
        GADPostNotification(kGADAdImpressionDidNotification, notification.object, notification.userInfo,
                            notification.userInfoObjects);
    });
    return monitor;
}
