#pragma once
// Applies the creative's full-screen properties before the ad is shown: a transparent
// background presents over the application (style 5, clear root view), anything else full
// screen on black. Properties arriving once the ad is on screen change nothing. Main queue.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADFullScreenAdViewController;

inline constexpr const char* kGADSetInterstitialPropertiesActionNotification =
    "com.zivire.ad.action.received.setInterstitialProperties";

class GADFullScreenPropertiesActionMonitor {
public:
    static std::shared_ptr<GADFullScreenPropertiesActionMonitor> make(
        const std::shared_ptr<GADFullScreenAdViewController>& viewController,
        const std::shared_ptr<platform::Object>& messageSource);
    void handleSetFullScreenPropertiesAction(const GADNotification& notification);

private:
    GADFullScreenPropertiesActionMonitor() = default;

    GADObserverCollection observers_;
    std::weak_ptr<GADFullScreenAdViewController> viewController_;
};
