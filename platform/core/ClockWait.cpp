/*
 * Lets a blocking wait end either when its condition holds or when the clock reaches a deadline.
 * wait() takes one of three paths: a plain condition-variable wait, a pumped main loop, or a
 * worker wait that a deadline callback can end. The condition, `parked_` and the waiters' flags
 * are guarded by the owner's mutex, which callers already hold.
 */
#include "platform/core/ClockWait.h"

#include <algorithm>
#include <chrono>

#include "platform/core/DispatchQueue.h"
#include "platform/core/DispatchRuntime.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"

namespace platform {

namespace {

// Whether this thread runs a block that the dispatch runtime counts as outstanding worker work.
bool runsCountedWorkerBlock() {
    if (onMainThread()) return false;
    DispatchQueue* queue = DispatchRuntime::innermost();
    return queue && queue->kind() != DispatchQueue::Kind::Main;
}

}  // namespace

bool ClockWaitable::wait(const std::shared_ptr<ClockWaitable>& self, std::unique_lock<std::mutex>& lock,
                         const std::function<bool()>& ready, TimeInterval timeout) {
    auto& cv = self->changed_;
    Clock& clock = Clock::current();
    if (timeout < 0) {
        cv.wait(lock, ready);
        return true;
    }
    if (!clock.isVirtual()) return cv.wait_for(lock, std::chrono::duration<double>(timeout), ready);
    if (ready()) return true;
    const TimeInterval deadline = clock.monotonic() + timeout;
    if (timeout == 0) return false;
    if (onMainThread()) return waitOnMainLoop(self, lock, ready, deadline);

    auto waiter = std::make_shared<Waiter>();
    std::weak_ptr<ClockWaitable> weak = self;
    // The callback holds the owner weakly, so a pending deadline does not keep it alive, and
    // shares the waiter, which it may use after this call has returned.
    const auto token = DeadlineScheduler::shared().schedule(deadline, nullptr, [weak, waiter] {
        auto owner = weak.lock();
        if (!owner) return;
        std::lock_guard<std::mutex> guard(owner->mutex);
        waiter->timedOut = true;
        owner->unpark(*waiter);
        owner->changed_.notify_all();
    });
    const bool counted = runsCountedWorkerBlock();
    while (!ready() && !waiter->timedOut) {
        // A wake-up unparks the waiter, so if the condition still fails it must be parked again
        // before the next wait.
        if (counted && !waiter->parked) self->park(waiter);
        cv.wait(lock);
    }
    self->unpark(*waiter);
    const bool obtained = ready();
    lock.unlock();
    DeadlineScheduler::shared().cancel(token);
    lock.lock();
    return obtained || ready();
}

bool ClockWaitable::waitOnMainLoop(const std::shared_ptr<ClockWaitable>& self, std::unique_lock<std::mutex>& lock,
                                   const std::function<bool()>& ready, TimeInterval deadline) {
    // The deadline only gives advance() and fast-forward a point to stop at.
    const auto token = DeadlineScheduler::shared().schedule(deadline, nullptr, [] {});
    // Blocks run by the loop may need this mutex, so it is released here and the predicate takes
    // it for each check.
    lock.unlock();
    RunLoop::main().runUntil(
        [&] {
            std::lock_guard<std::mutex> guard(self->mutex);
            return ready() || Clock::current().monotonic() >= deadline;
        },
        -1);
    DeadlineScheduler::shared().cancel(token);
    lock.lock();
    return ready();
}

void ClockWaitable::wakeWaiters() {
    // unpark() erases from `parked_`, so the loop walks a copy.
    auto parked = parked_;
    for (auto& w : parked) unpark(*w);
    changed_.notify_all();
}

void ClockWaitable::park(const std::shared_ptr<Waiter>& waiter) {
    waiter->parked = true;
    parked_.push_back(waiter);
    DispatchRuntime::shared().addWorkerWork(-1);
}

void ClockWaitable::unpark(Waiter& waiter) {
    // The waker, the deadline and the waiter itself may all call this; the flag makes the work
    // count rise just once per park.
    if (!waiter.parked) return;
    waiter.parked = false;
    std::erase_if(parked_, [&](const std::shared_ptr<Waiter>& w) { return w.get() == &waiter; });
    DispatchRuntime::shared().addWorkerWork(1);
}

}  // namespace platform
