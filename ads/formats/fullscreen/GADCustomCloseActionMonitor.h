#pragma once
// Lets the creative draw its own close control ("customClose" with "custom_close"), unless custom
// close is blocked for the ad, in which case the attempt is announced as
// "com.zivire.ad.action.received.custom-close-blocked" and the SDK button stays. Actions are
// handled on the main queue.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADCloseButton;

inline constexpr const char* kGADCustomCloseActionNotification = "com.zivire.ad.action.received.customClose";
inline constexpr const char* kGADCustomCloseBlockedNotification = "com.zivire.ad.action.received.custom-close-blocked";

class GADCustomCloseActionMonitor {
public:
    static std::shared_ptr<GADCustomCloseActionMonitor> make(const std::shared_ptr<GADCloseButton>& closeButton,
                                                             const std::shared_ptr<platform::Object>& messageSource,
                                                             bool customCloseBlocked);
    void handleUpdateCustomCloseAction(const GADNotification& notification);

private:
    GADCustomCloseActionMonitor() = default;

    GADObserverCollection observers_;
    std::weak_ptr<GADCloseButton> closeButton_;
    bool customCloseBlocked_ = false;
    std::weak_ptr<platform::Object> messageSource_;
};
