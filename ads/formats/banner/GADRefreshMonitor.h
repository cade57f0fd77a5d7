#pragma once
// Decides whether one ad's refresh may count: its view is visible, its creative has not paused
// refresh, and no full-screen ad of the application is being presented. Each change of these
// posts "com.zivire.ad.refresh-resumed.did" or "com.zivire.ad.refresh-paused.did" with the ad.
// Handlers run one at a time on the monitor's own queue; nothing is posted once the ad is gone.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/measure/visibility/GADAdVisibilityMonitor.h"

namespace platform {
class Object;
class OperationQueue;
}  // namespace platform
class GADAdContent;

inline constexpr const char* kGADRefreshActionNotification = "com.zivire.ad.action.received.refresh";

class GADRefreshMonitor : public std::enable_shared_from_this<GADRefreshMonitor> {
public:
    // Without a message source the creative's refresh actions are not observed.
    static std::shared_ptr<GADRefreshMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                   const std::shared_ptr<platform::Object>& messageSource);
    void handleVisibilityNotification(const GADNotification& notification);
    void handleRefreshAction(const GADNotification& notification);
    void handleIntermissionEvent(bool ongoing);

private:
    GADRefreshMonitor() = default;
    void updateRefreshActivity();

    std::shared_ptr<platform::OperationQueue> observationQueue_;
    GADObserverCollection observers_;
    std::weak_ptr<GADAdContent> ad_;
    bool isEnabled_ = true;
    bool isVisible_ = false;
    bool isIntermissionOngoing_ = false;
};
