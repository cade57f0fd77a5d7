#pragma once
// The user's last activity (the application becoming active, or the library told so): each new,
// later date goes to every started session as "setLastActivity". Main thread only.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "ads/measure/omid/GADOMIDClock.h"
#include "platform/foundation/NotificationCenter.h"

class GADOMIDAdSessionRegistry;

class GADOMIDActivityMonitor : public std::enable_shared_from_this<GADOMIDActivityMonitor> {
public:
    GADOMIDActivityMonitor(std::shared_ptr<GADOMIDAdSessionRegistry> registry, std::shared_ptr<GADOMIDClockProtocol> clock);

    // Once: follows the application becoming active.
    void start();
    void updateActivity();
    void publishActivity();
    std::optional<platform::TimeInterval> lastActivityDate() const;

private:
    bool started_ = false;
    mutable std::mutex mutex_;
    std::optional<platform::TimeInterval> lastActivityDate_;
    std::shared_ptr<GADOMIDClockProtocol> clock_;
    std::shared_ptr<GADOMIDAdSessionRegistry> registry_;
    platform::NotificationCenter::ObserverToken activeObserver_;
};
