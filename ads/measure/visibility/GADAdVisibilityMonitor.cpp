/*
 * Turns a visibility notice tied to a message source into one tied to the ad, which is the notice
 * GADAdExposureMonitor listens for when its source is VisibilityNotification.
 */
#include "ads/measure/visibility/GADAdVisibilityMonitor.h"

#include "ads/measure/visibility/GADViewVisibilityMonitor.h"

std::shared_ptr<GADAdVisibilityMonitor> GADAdVisibilityMonitor::make(
    const std::shared_ptr<platform::Object>& ad, const std::shared_ptr<platform::Object>& messageSource) {
    std::shared_ptr<GADAdVisibilityMonitor> monitor(new GADAdVisibilityMonitor());
    // Held weakly so that the observer block does not keep the ad alive.
    std::weak_ptr<platform::Object> weakAd = ad;
    monitor->observers_.addObserverForName(
        kGADViewVisibilityChangedNotification, messageSource, nullptr, [weakAd](const GADNotification& notification) {
            if (auto strongAd = weakAd.lock()) {
                GADNotificationCenter::sharedInstance()->postNotificationName(
                    kGADAdVisibilityChangedNotification, strongAd, &notification.userInfo.dictionary());
            }
        });
    return monitor;
}
