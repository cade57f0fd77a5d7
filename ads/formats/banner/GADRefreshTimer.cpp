/*
 * Wraps a replaceable GADTimer and queues each operation on it to one serial queue, so calls
 * return before their work is done. make() prepares the handler and the first timer but starts
 * nothing; start() begins the first interval. From then on each run of the handler calls
 * restart(), which keeps the cycle going.
 */
#include "ads/formats/banner/GADRefreshTimer.h"

#include "ads/core/dispatch/GADTimer.h"
#include "platform/core/DispatchQueue.h"

std::shared_ptr<GADRefreshTimer> GADRefreshTimer::make(double refreshInterval,
                                                       const std::shared_ptr<platform::Object>& messageSource,
                                                       std::function<void()> refreshHandler) {
    std::shared_ptr<GADRefreshTimer> timer(new GADRefreshTimer(refreshInterval));
    std::weak_ptr<GADRefreshTimer> weakTimer = timer;
    // The refresh handler comes before restart(), so the next interval begins only after it has
    // returned.
    timer->handler_ = [weakTimer, refreshHandler = std::move(refreshHandler)] {
        if (refreshHandler) refreshHandler();
        if (auto strong = weakTimer.lock()) strong->restart();
    };
    // makeTimer() passes handler_ on, so handler_ must be set first.
    timer->timer_ = timer->makeTimer();
    if (messageSource) {
        auto on = [&](const char* name, void (GADRefreshTimer::*action)()) {
            timer->observers_.addObserverForName(name, messageSource, nullptr, [weakTimer, action](const GADNotification&) {
                if (auto strong = weakTimer.lock()) ((*strong).*action)();
            });
        };
        on(kGADRefreshPausedNotification, &GADRefreshTimer::pause);
        on(kGADRefreshResumedNotification, &GADRefreshTimer::resume);
        on(kGADMRAIDUnloadNotification, &GADRefreshTimer::forceExpire);
    }
    return timer;
}

GADRefreshTimer::GADRefreshTimer(double refreshInterval)
    : lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.refresh-timer", platform::QoS::UserInitiated)),
      refreshInterval_(refreshInterval) {}

std::shared_ptr<GADTimer> GADRefreshTimer::makeTimer() const {
    // The null result is why the queued blocks test timer_ before using it.
    if (refreshInterval_ <= 0) return nullptr;
    return GADTimer::make(refreshInterval_, handler_);
}

void GADRefreshTimer::onLockQueue(std::function<void(GADRefreshTimer&)> block) {
    // Queued work does not keep the timer alive; a block whose timer is gone by its turn is
    // skipped.
    std::weak_ptr<GADRefreshTimer> weakTimer = weak_from_this();
    lockQueue_->async([weakTimer, block = std::move(block)] {
        if (auto strong = weakTimer.lock()) block(*strong);
    });
}

void GADRefreshTimer::start() {
    onLockQueue([](GADRefreshTimer& self) {
        if (self.timer_) self.timer_->start();
    });
}

void GADRefreshTimer::pause() {
    onLockQueue([](GADRefreshTimer& self) {
        if (self.timer_) self.timer_->pause();
    });
}

void GADRefreshTimer::resume() {
    onLockQueue([](GADRefreshTimer& self) {
        if (self.timer_) self.timer_->resume();
    });
}

void GADRefreshTimer::restart() {
    onLockQueue([](GADRefreshTimer& self) {
        // The old timer is replaced, not rewound: with an interval of 30, a restart after 20
        // counts 30 again, not the remaining 10.
        self.timer_ = self.makeTimer();
        if (self.timer_) self.timer_->start();
    });
}

void GADRefreshTimer::forceExpire() {
    onLockQueue([](GADRefreshTimer& self) {
        if (self.timer_) {
            self.timer_->forceExpire();
            return;
        }
        // With no timer to expire, the handler is sent to the main queue directly. Its restart()
        // makes a null timer again, so one call gives one run.
        platform::DispatchQueue::main()->async(self.handler_);
    });
}
