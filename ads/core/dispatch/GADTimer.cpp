/*
 * Runs a countdown that can be paused, as delayed blocks on a private serial queue. The public
 * calls only queue their work there, so the state needs no lock. A delayed block is not cancelled;
 * it carries the identifier current when it was scheduled, and a pause makes that identifier
 * stale.
 */
#include "ads/core/dispatch/GADTimer.h"

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"

std::shared_ptr<GADTimer> GADTimer::make(double timeInterval, std::function<void()> handler) {
    return std::shared_ptr<GADTimer>(new GADTimer(timeInterval, std::move(handler)));
}

GADTimer::GADTimer(double timeInterval, std::function<void()> handler)
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.timer", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)),
      handler_(std::move(handler)),
      timeInterval_(timeInterval) {}

void GADTimer::start() {
    std::weak_ptr<GADTimer> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || self->isStarted_) return;
        self->isStarted_ = true;
        self->remainingTimeInterval_ = self->timeInterval_;
        // A pause made before the start still holds: only the full interval is recorded, and the
        // countdown begins with resume.
        if (!self->isPaused_) self->resumeStep();
    });
}

void GADTimer::resume() {
    std::weak_ptr<GADTimer> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (self && self->isPaused_) self->resumeStep();
    });
}

void GADTimer::pause() {
    std::weak_ptr<GADTimer> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || self->isPaused_) return;
        self->isPaused_ = true;
        if (!self->isStarted_) return;
        // A 10 s timer paused after 4 s keeps 6 s. The block scheduled for the full 10 s then
        // finds another identifier and does nothing, while resume schedules a new one for 6 s.
        ++self->expirationIdentifier_;
        double elapsed = GADSecondsSinceBoot() - self->resumeTimestamp_;
        if (elapsed > 0) self->remainingTimeInterval_ -= elapsed;
    });
}

void GADTimer::forceExpire() {
    std::weak_ptr<GADTimer> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf] {
        if (auto self = weakSelf.lock()) self->expiryCheck(self->expirationIdentifier_);
    });
}

void GADTimer::resumeStep() {
    isPaused_ = false;
    if (!isStarted_) return;
    resumeTimestamp_ = GADSecondsSinceBoot();
    int64_t identifier = expirationIdentifier_;
    std::weak_ptr<GADTimer> weakSelf = weak_from_this();
    GADDispatchAfter(GADDispatchTimeFromInterval(remainingTimeInterval_), lockQueue_, [weakSelf, identifier] {
        if (auto self = weakSelf.lock()) self->expiryCheck(identifier);
    });
}

void GADTimer::expiryCheck(int64_t identifier) {
    if (identifier != expirationIdentifier_ || !handler_) return;
    // Taking the handler out makes any later check return early. The explicit null is needed
    // because a moved-from std::function has an unspecified value.
    std::function<void()> handler = std::move(handler_);
    handler_ = nullptr;
    platform::DispatchQueue::main()->async(std::move(handler));
}
