#pragma once
// Dismisses the ad's presenter when the creative asks to close, calls MRAID unload, or its web
// content process dies. Handled on the main queue.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADPresenting;

inline constexpr const char* kGADMRAIDUnloadActionNotification = "com.zivire.ad.action.received.mraid.unload";

class GADClosePresenterActionMonitor {
public:
    static std::shared_ptr<GADClosePresenterActionMonitor> make(const std::shared_ptr<GADPresenting>& presenter,
                                                                const std::shared_ptr<platform::Object>& messageSource);
    void handleCloseNotification();

private:
    GADClosePresenterActionMonitor() = default;

    GADObserverCollection observers_;
    std::weak_ptr<GADPresenting> presenter_;
};
