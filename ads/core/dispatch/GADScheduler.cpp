/*
 * Turns ticks of a repeating main-run-loop timer into blocks queued on a dispatch queue, so the
 * work runs on that queue and not in the timer callback. The callback holds the scheduler weakly,
 * so a running timer does not keep it alive.
 */
#include "ads/core/dispatch/GADScheduler.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADMainRunLoopTimer.h"

std::shared_ptr<GADScheduler> GADScheduler::make(double interval, std::shared_ptr<platform::DispatchQueue> queue,
                                                 std::function<void()> block) {
    return std::shared_ptr<GADScheduler>(new GADScheduler(interval, std::move(queue), std::move(block)));
}

GADScheduler::GADScheduler(double interval, std::shared_ptr<platform::DispatchQueue> queue,
                           std::function<void()> block)
    : block_(std::move(block)), queue_(std::move(queue)), interval_(interval) {}

GADScheduler::~GADScheduler() {
    // The closure shares ownership of the timer, which therefore outlives this object until its
    // invalidation has run on the main thread.
    std::shared_ptr<platform::Timer> timer = std::move(timer_);
    if (timer) GADRunOnMainThread([timer] { timer->invalidate(); });
}

void GADScheduler::start() {
    if (interval_ < 0 || !queue_ || !block_ || timer_) return;
    std::weak_ptr<GADScheduler> weakSelf = weak_from_this();
    timer_ = GADMainRunLoopTimer(
        true,
        [weakSelf](platform::Timer&) {
            if (auto self = weakSelf.lock()) self->executeBlocks();
        },
        interval_, interval_ / 10.0);
}

void GADScheduler::stop() {
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
}

void GADScheduler::executeBlocks() {
    if (queue_ && block_) queue_->async(block_);
}

double GADScheduler::tolerance() const { return timer_ ? timer_->tolerance() : 0; }
