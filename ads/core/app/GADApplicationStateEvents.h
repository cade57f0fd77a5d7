#pragma once
// Turns the platform's background and foreground notifications (posted once for the
// application and once per scene) into single SDK events on the bus:
// "com.zivire.app.background.did" and "com.zivire.app.foreground.will", object the
// application object, once per transition.
//
// The platform posts these notifications on the main thread, so the handlers run there; the flag
// may be read from other threads without a lock and then be one transition old.

#include <atomic>
#include <memory>

#include "ads/core/events/GADObserverCollection.h"

inline constexpr const char* kGADAppForegroundWillNotification = "com.zivire.app.foreground.will";
inline constexpr const char* kGADAppBackgroundDidNotification = "com.zivire.app.background.did";

class GADApplicationStateEvents {
public:
    static const std::shared_ptr<GADApplicationStateEvents>& sharedInstance();

    bool applicationInBackground() const { return applicationInBackground_.load(); }
    void handleWillEnterForeground();
    void handleDidEnterBackground();

private:
    GADApplicationStateEvents() = default;
    void observe(const std::weak_ptr<GADApplicationStateEvents>& weakSelf);

    GADObserverCollection observers_;
    std::atomic<bool> applicationInBackground_{false};
};
