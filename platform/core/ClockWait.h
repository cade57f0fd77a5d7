#pragma once
// Blocking waits whose time-out is measured on Clock, shared by DispatchSemaphore and
// DispatchGroup. Internal to platform_core.
//
// With the real clock a waiting thread blocks for at most the time-out. With a virtual clock the
// wait ends when virtual time reaches the deadline (a deadline on the main queue marks it), so a
// test moves past a time-out without real waiting:
//  - a worker block that waits stops counting as outstanding work while it is parked, so that
//    advance() and fast-forward see the queues idle and move time on; whoever wakes it (the
//    owner's wakeWaiters or the deadline) counts it again before it runs on;
//  - the main thread cannot block (it would stop the clock's own pumping): it runs the main loop
//    until the condition holds or virtual time reaches the deadline. In fast-forward mode time
//    jumps there when everything is idle; otherwise time moves only when something advances it.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/Clock.h"

namespace platform {

class ClockWaitable {
public:
    std::mutex mutex;

    // With `lock` held on `mutex`: waits until ready() (called with the lock held) or the time-out
    // in seconds on Clock (negative: forever). Returns ready(); `lock` is held again on return.
    static bool wait(const std::shared_ptr<ClockWaitable>& self, std::unique_lock<std::mutex>& lock,
                     const std::function<bool()>& ready, TimeInterval timeout);
    // With the lock held, after ready() may have become true: wakes every waiter to re-check.
    void wakeWaiters();

private:
    struct Waiter {
        bool parked = false;
        bool timedOut = false;
    };
    static bool waitOnMainLoop(const std::shared_ptr<ClockWaitable>& self, std::unique_lock<std::mutex>& lock,
                               const std::function<bool()>& ready, TimeInterval deadline);
    void park(const std::shared_ptr<Waiter>& waiter);
    void unpark(Waiter& waiter);

    std::condition_variable changed_;
    std::vector<std::shared_ptr<Waiter>> parked_;
};

}  // namespace platform
