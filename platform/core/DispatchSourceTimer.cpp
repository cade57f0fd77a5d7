/*
 * Fires a handler on a dispatch queue at planned times. Scheduling, resuming, suspending and
 * cancelling change the state under one mutex and then call armLocked(), which replaces the
 * pending deadline or withdraws it when the source is inactive. The deadline scheduler later
 * brings fired() to the queue, which plans the next fire and runs the handler. Superseded
 * deadlines are cancelled, and handlers run, only after the mutex is released.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/DispatchQueue.h"

namespace platform {

namespace {
// Lower bound for repeating sources: an interval of 0.00001 is raised to 0.0001, while zero or
// less still means one shot.
constexpr TimeInterval kMinimumRepeatInterval = 1e-4;
}

struct DispatchSourceTimer::Impl : std::enable_shared_from_this<DispatchSourceTimer::Impl> {
    std::mutex mutex;
    std::shared_ptr<DispatchQueue> queue;
    std::function<void()> handler;
    std::function<void()> cancelHandler;
    TimeInterval start = 0;
    TimeInterval interval = 0;
    TimeInterval leeway = 0;
    bool hasSchedule = false;
    bool planned = false;  // nextFire holds the next planned fire time
    TimeInterval nextFire = 0;
    int suspendCount = 1;  // a new source is suspended until resumed
    bool cancelled = false;
    DeadlineScheduler::Token token = 0;
    uint64_t generation = 0;  // a deadline of an older plan is ignored when it fires

    bool activeLocked() const { return suspendCount == 0 && !cancelled && hasSchedule; }

    // Schedules the planned fire; returns the superseded deadline for the caller to cancel
    // outside the lock.
    DeadlineScheduler::Token armLocked() {
        DeadlineScheduler::Token previous = token;
        token = 0;
        // Raised even when nothing is armed below, so a fire already on its way to the queue is
        // ignored after a suspend or cancel.
        ++generation;
        if (!activeLocked()) return previous;
        // The start delay counts from the first arming, not from schedule(): with a start of 5,
        // scheduled at 100 and resumed at 103, the fire is planned for 108. A plan that exists is
        // kept across suspension, so a fire missed meanwhile is overdue on resume.
        if (!planned) {
            nextFire = Clock::current().monotonic() + start;
            planned = true;
        }
        // Weak, so that a pending deadline does not keep the state alive.
        std::weak_ptr<Impl> weak = shared_from_this();
        token = DeadlineScheduler::shared().schedule(
            nextFire, queue, [weak, generation = generation] {
                if (auto self = weak.lock()) self->fired(generation);
            });
        return previous;
    }

    // On the target queue.
    void fired(uint64_t firedGeneration) {
        std::function<void()> run;
        DeadlineScheduler::Token previous = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (firedGeneration != generation || !activeLocked()) return;
            token = 0;
            // Copied so it can run without the mutex: the handler may then call back into this
            // source, even to replace itself or cancel.
            run = handler;
            if (interval > 0) {
                // The next fire is planned from this one, not from now, so the source does not
                // drift; fires already missed are merged into this one.
                TimeInterval now = Clock::current().monotonic();
                TimeInterval next = nextFire + interval;
                // With a fire planned for 10, an interval of 2 and the time now 15, 12 has passed
                // too; floor(5 / 2) + 1 gives 3 intervals, so the next fire is 16, still on the
                // original grid.
                if (next <= now) next = nextFire + interval * (std::floor((now - nextFire) / interval) + 1);
                nextFire = next;
                previous = armLocked();
            } else {
                // Makes the source inactive, so a later suspend and resume does not fire it again.
                hasSchedule = false;  // a one-shot source fires once per schedule()
                planned = false;
            }
        }
        if (previous) DeadlineScheduler::shared().cancel(previous);
        if (run) run();
    }
};

std::shared_ptr<DispatchSourceTimer> DispatchSourceTimer::make(std::shared_ptr<DispatchQueue> queue) {
    return std::shared_ptr<DispatchSourceTimer>(new DispatchSourceTimer(std::move(queue)));
}

DispatchSourceTimer::DispatchSourceTimer(std::shared_ptr<DispatchQueue> queue)
    : impl_(std::make_shared<Impl>()) {
    impl_->queue = queue ? std::move(queue) : DispatchQueue::global();
}

// A source that nobody holds can no longer be cancelled, so it stops with its last reference.
DispatchSourceTimer::~DispatchSourceTimer() { cancel(); }

void DispatchSourceTimer::schedule(TimeInterval start, TimeInterval interval, TimeInterval leeway) {
    DeadlineScheduler::Token previous;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->cancelled) return;
        impl_->start = std::max<TimeInterval>(0, start);
        impl_->interval = interval > 0 ? std::max(interval, kMinimumRepeatInterval) : 0;
        impl_->leeway = std::max<TimeInterval>(0, leeway);
        impl_->hasSchedule = true;
        // Drops the old plan, so the new start delay is measured afresh when the source is next
        // armed.
        impl_->planned = false;
        previous = impl_->armLocked();
    }
    if (previous) DeadlineScheduler::shared().cancel(previous);
}

void DispatchSourceTimer::setEventHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void DispatchSourceTimer::setCancelHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->cancelHandler = std::move(handler);
}

void DispatchSourceTimer::resume() {
    DeadlineScheduler::Token previous;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->suspendCount == 0) {
            std::fprintf(stderr, "DispatchSourceTimer::resume: the source is not suspended\n");
            std::fflush(stderr);
            std::abort();
        }
        // Only the resume that brings the count to zero arms the source.
        if (--impl_->suspendCount > 0) return;
        previous = impl_->armLocked();
    }
    if (previous) DeadlineScheduler::shared().cancel(previous);
}

void DispatchSourceTimer::suspend() {
    DeadlineScheduler::Token previous;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ++impl_->suspendCount;
        // With the count above zero this only withdraws the deadline; the planned time stays for
        // resume().
        previous = impl_->armLocked();
    }
    if (previous) DeadlineScheduler::shared().cancel(previous);
}

void DispatchSourceTimer::cancel() {
    DeadlineScheduler::Token previous;
    std::function<void()> onCancel;
    // Takes the event handler out so that its captures are destroyed after the mutex is released,
    // as their destructors may call back into this source.
    std::function<void()> released;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->cancelled) return;
        impl_->cancelled = true;
        previous = impl_->armLocked();
        onCancel = std::move(impl_->cancelHandler);
        released = std::move(impl_->handler);
    }
    if (previous) DeadlineScheduler::shared().cancel(previous);
    // Moved out under the mutex by the first cancel, so it is submitted at most once; the block
    // owns the handler and can outlive the source.
    if (onCancel) impl_->queue->async(std::move(onCancel));
}

bool DispatchSourceTimer::isCancelled() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->cancelled;
}

}  // namespace platform
