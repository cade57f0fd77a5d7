/*
 * Records when the user was last active and passes the date to the active ad sessions. A date
 * arriving before start is kept but not published.
 */
#include "ads/measure/omid/GADOMIDActivityMonitor.h"

#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDAdSessionRegistry.h"
#include "ads/measure/omid/GADOMIDAdSessionStatePublisher.h"
#include "platform/ui/kit/UIApplication.h"

GADOMIDActivityMonitor::GADOMIDActivityMonitor(std::shared_ptr<GADOMIDAdSessionRegistry> registry,
                                               std::shared_ptr<GADOMIDClockProtocol> clock)
    : clock_(std::move(clock)), registry_(std::move(registry)) {}

void GADOMIDActivityMonitor::start() {
    // A second call would otherwise register another observer.
    if (started_) return;
    started_ = true;
    activeObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::UIApplicationDidBecomeActiveNotification, platform::UIApplication::sharedApplication().get(), nullptr,
        [weakSelf = weak_from_this()](const platform::Notification&) {
            if (auto self = weakSelf.lock()) self->updateActivity();
        });
}

void GADOMIDActivityMonitor::updateActivity() {
    const platform::TimeInterval now = clock_->date();
    {
        std::lock_guard lock(mutex_);
        // Only a strictly later date counts: with 100 stored, a reading of 100 or 99 changes and
        // publishes nothing.
        if (lastActivityDate_ && !(*lastActivityDate_ < now)) return;
        lastActivityDate_ = now;
    }
    // Called after the lock is released, since publishActivity takes the same non-recursive mutex
    // through lastActivityDate.
    publishActivity();
}

void GADOMIDActivityMonitor::publishActivity() {
    if (!started_) return;
    const auto date = lastActivityDate();
    if (!date) return;
    const auto sessions = registry_->activeAdSessions();
    for (const auto& session : sessions) session->statePublisher()->publishLastActivity(*date);
}

std::optional<platform::TimeInterval> GADOMIDActivityMonitor::lastActivityDate() const {
    std::lock_guard lock(mutex_);
    return lastActivityDate_;
}
