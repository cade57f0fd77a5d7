#pragma once
// Turns a creative's "appEvent" action (a "name" and an optional "info") into
// "com.zivire.mt.ad.receive-app-event.did" on the ad, which the ad formats forward to the
// application. Main thread.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADAdContent;

inline constexpr const char* kGADAppEventAction = "com.zivire.ad.action.received.appEvent";
inline constexpr const char* kGADAdReceiveAppEventNotification = "com.zivire.mt.ad.receive-app-event.did";

class GADAppEventMonitor {
public:
    static std::shared_ptr<GADAppEventMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                    const std::shared_ptr<platform::Object>& messageSource);
    void handleAppEventNotification(const GADNotification& notification);

private:
    GADAppEventMonitor() = default;

    GADObserverCollection observers_;
    std::weak_ptr<GADAdContent> ad_;
};
