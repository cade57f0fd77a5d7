#pragma once
// Process-wide state behind dispatch queues: the worker pool, the count of outstanding blocks
// (what "idle" means for the virtual clock) and, per thread, the queues whose blocks the thread
// is running. Internal to platform_core.
//
// A block counts as outstanding from submission to a queue that is not suspended until it has
// run; blocks of a suspended queue stop counting until it is resumed, because nothing can run
// them meanwhile.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/WorkerPool.h"

namespace platform {

class DispatchQueue;

class DispatchRuntime {
public:
    static DispatchRuntime& shared();

    WorkerPool& pool() { return pool_; }

    void addMainWork(long delta);
    void addWorkerWork(long delta);
    bool allIdle() const;
    bool workersIdle() const;
    bool mainHasWork() const;

    bool waitForWorkersIdle(TimeInterval realTimeout);
    // Waits until the workers are idle or the main queue has work; false when the deadline passed.
    bool waitForWorkersIdleOrMainWork(std::chrono::steady_clock::time_point deadline);

    // While the main loop waits for a condition, every finished worker block wakes it so the
    // condition is re-checked at once.
    void conditionWaiting(int delta) { conditionWaiters_ += delta; }
    // Whether a virtual clock in fast-forward mode is installed: the main loop must then wake
    // whenever everything may have become idle, to jump to the next deadline.
    static bool fastForwarding();

    // The queues whose blocks this thread is running, innermost last.
    static void enter(DispatchQueue* queue);
    static void leave();
    static DispatchQueue* innermost();
    static bool isRunning(const DispatchQueue* queue);

private:
    DispatchRuntime();
    void notifyWaiters();

    WorkerPool pool_;
    std::atomic<long> mainWork_{0};
    std::atomic<long> workerWork_{0};
    std::atomic<int> idleWaiters_{0};
    std::atomic<int> conditionWaiters_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Runs a block with `queue` recorded as the running queue of this thread.
class RunningQueueScope {
public:
    explicit RunningQueueScope(DispatchQueue* queue) { DispatchRuntime::enter(queue); }
    ~RunningQueueScope() { DispatchRuntime::leave(); }
    RunningQueueScope(const RunningQueueScope&) = delete;
    RunningQueueScope& operator=(const RunningQueueScope&) = delete;
};

}  // namespace platform
