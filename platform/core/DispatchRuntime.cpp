/*
 * Keeps two counts of outstanding blocks, one for the main queue and one for the workers, from
 * which idleness is judged, and a per-thread stack of the queues being run. Threads waiting for
 * idleness sleep on one condition variable and register in idleWaiters_, so a count change takes
 * no lock while nobody waits.
 */
#include "platform/core/DispatchRuntime.h"

#include <algorithm>
#include <vector>

#include "platform/core/MainContext.h"

namespace platform {

namespace {
constexpr size_t kMaxWorkerThreads = 64;
thread_local std::vector<DispatchQueue*> runningQueues;
}  // namespace

DispatchRuntime::DispatchRuntime() : pool_(kMaxWorkerThreads) {}

DispatchRuntime& DispatchRuntime::shared() {
    static DispatchRuntime* runtime = new DispatchRuntime();  // worker threads outlive main()
    return *runtime;
}

void DispatchRuntime::addMainWork(long delta) {
    mainWork_ += delta;
    // The waits below end on idle workers or on new main work, so a falling main count has nobody
    // to wake.
    if (delta > 0) notifyWaiters();
}

void DispatchRuntime::addWorkerWork(long delta) {
    long now = (workerWork_ += delta);
    if (delta >= 0) return;
    if (now == 0) notifyWaiters();
    // A thread waiting for a condition needs a wakeup after every finished block, while
    // fast-forward needs one only when the last block ends.
    if (conditionWaiters_.load() > 0 || (now == 0 && fastForwarding())) MainContext::wakeup();
}

bool DispatchRuntime::fastForwarding() {
    Clock& clock = Clock::current();
    return clock.isVirtual() && static_cast<VirtualClock&>(clock).fastForward();
}

bool DispatchRuntime::allIdle() const { return mainWork_.load() == 0 && workerWork_.load() == 0; }
bool DispatchRuntime::workersIdle() const { return workerWork_.load() == 0; }
bool DispatchRuntime::mainHasWork() const { return mainWork_.load() != 0; }

void DispatchRuntime::notifyWaiters() {
    // A waiter registers before it tests the counts, and callers change a count before reading
    // idleWaiters_, so one of the two sees the other. Taking the mutex briefly then ensures a
    // waiter that tested too early is already asleep when notified.
    if (idleWaiters_.load() == 0) return;
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
}

bool DispatchRuntime::waitForWorkersIdle(TimeInterval realTimeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++idleWaiters_;
    bool idle;
    if (realTimeout < 0) {
        changed_.wait(lock, [this] { return workersIdle(); });
        idle = true;
    } else {
        idle = changed_.wait_for(lock, std::chrono::duration<double>(realTimeout),
                                 [this] { return workersIdle(); });
    }
    --idleWaiters_;
    return idle;
}

bool DispatchRuntime::waitForWorkersIdleOrMainWork(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++idleWaiters_;
    bool met = changed_.wait_until(lock, deadline, [this] { return workersIdle() || mainHasWork(); });
    --idleWaiters_;
    return met;
}

void DispatchRuntime::enter(DispatchQueue* queue) { runningQueues.push_back(queue); }

void DispatchRuntime::leave() { runningQueues.pop_back(); }

DispatchQueue* DispatchRuntime::innermost() {
    return runningQueues.empty() ? nullptr : runningQueues.back();
}

// Searches the whole stack: if a block of A syncs to B, the stack is A, B, and both count as
// running though innermost() gives B.
bool DispatchRuntime::isRunning(const DispatchQueue* queue) {
    return std::find(runningQueues.begin(), runningQueues.end(), queue) != runningQueues.end();
}

}  // namespace platform
