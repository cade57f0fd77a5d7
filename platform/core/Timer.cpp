#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace platform {

namespace {
// A repeating timer with no interval would fire without end; like the phone, use a tiny one.
constexpr TimeInterval kMinimumRepeatInterval = 1e-4;
}  // namespace

struct Timer::Impl {
    mutable std::mutex mutex;
    TimeInterval interval = 0;
    bool repeats = false;
    Handler handler;
    TimeInterval tolerance = 0;
    TimeInterval fireDate = 0;
    bool valid = true;
    DeadlineScheduler::Token token = 0;
    uint64_t generation = 0;  // a deadline of an older plan is ignored when it fires
};

Timer::Timer(TimeInterval interval, bool repeats, Handler handler, TimeInterval tolerance)
    : impl_(std::make_unique<Impl>()) {
    interval = std::max<TimeInterval>(0, interval);
    if (repeats) interval = std::max(interval, kMinimumRepeatInterval);
    impl_->interval = interval;
    impl_->repeats = repeats;
    impl_->handler = std::move(handler);
    impl_->tolerance = std::max<TimeInterval>(0, tolerance);
    impl_->fireDate = Clock::current().monotonic() + interval;
}

Timer::~Timer() {
    if (impl_->token) DeadlineScheduler::shared().cancel(impl_->token);
}

std::shared_ptr<Timer> Timer::scheduled(TimeInterval interval, bool repeats, Handler handler,
                                        TimeInterval tolerance) {
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(handler), tolerance));
    timer->arm();
    return timer;
}

// The scheduled deadline holds the timer strongly, as a run loop holds its timers until they
// are invalidated. The timer fires at its planned date; tolerance only permits lateness, so the
// deadline is never moved earlier than the fire date.
void Timer::arm() {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    DeadlineScheduler::Token previous = impl_->token;
    impl_->token = 0;
    if (impl_->valid) schedulePlannedLocked();
    lock.unlock();
    // Cancelled outside the lock: the dropped deadline may hold the last other reference.
    if (previous) DeadlineScheduler::shared().cancel(previous);
}

void Timer::schedulePlannedLocked() {
    TimeInterval planned = impl_->fireDate;
    uint64_t generation = ++impl_->generation;
    impl_->token = DeadlineScheduler::shared().schedule(
        planned, DispatchQueue::main(), [self = shared_from_this(), planned, generation] {
            Handler handler;
            {
                std::lock_guard<std::mutex> lock(self->impl_->mutex);
                // A later setFireDate or invalidate supersedes this deadline, even one already
                // handed to the main queue.
                if (!self->impl_->valid || self->impl_->generation != generation) return;
                self->impl_->token = 0;
                handler = self->impl_->handler;
                if (self->impl_->repeats) {
                    // Plan from the planned date, not from now; fire dates already passed are
                    // skipped rather than fired in a burst.
                    TimeInterval interval = self->impl_->interval;
                    TimeInterval now = Clock::current().monotonic();
                    TimeInterval next = planned + interval;
                    if (next <= now) next = planned + interval * (std::floor((now - planned) / interval) + 1);
                    self->impl_->fireDate = next;
                }
            }
            if (self->impl_->repeats) self->arm();
            if (handler) handler(*self);
            if (!self->impl_->repeats) self->invalidate();
        });
}

void Timer::invalidate() {
    Handler released;
    DeadlineScheduler::Token token;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->valid = false;
        token = impl_->token;
        impl_->token = 0;
        released = std::move(impl_->handler);  // breaks cycles through the handler
        impl_->handler = nullptr;
    }
    if (token) DeadlineScheduler::shared().cancel(token);
}

bool Timer::isValid() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->valid;
}

void Timer::fire() {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->valid) return;
        handler = impl_->handler;
    }
    if (handler) handler(*this);
    if (!impl_->repeats) invalidate();
}

TimeInterval Timer::interval() const { return impl_->interval; }

TimeInterval Timer::tolerance() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->tolerance;
}

void Timer::setTolerance(TimeInterval tolerance) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->tolerance = std::max<TimeInterval>(0, tolerance);
}

TimeInterval Timer::fireDate() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->fireDate;
}

void Timer::setFireDate(TimeInterval monotonicTime) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->fireDate = monotonicTime;
    }
    arm();
}

}  // namespace platform
