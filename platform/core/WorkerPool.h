#pragma once
// The threads that run dispatch queues' blocks. Internal to platform_core.
//
// Jobs start in submission order. A job that finds no idle thread gets a new one, up to
// `maxThreads`, so that blocks which wait (on a semaphore, a sync to another queue, I/O) do not
// starve the rest. Threads live until the process exits. A thread that runs out of jobs while
// they come close together waits awake for a moment before it sleeps, and a job it can take
// then wakes no one. Every thread takes the signals that the thread which made the pool takes,
// not those of the thread that happened to start it.

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

class WorkerPool {
public:
    explicit WorkerPool(size_t maxThreads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> job);
    size_t threadCount() const;

private:
    void work();
    void awaitJobBriefly();

    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::function<void()>> jobs_;
    std::atomic<size_t> queued_{0};  // jobs_.size(), for waiting without the lock
    size_t maxThreads_;
    sigset_t signalMask_;
    size_t threads_ = 0;
    size_t idle_ = 0;      // waiting for a job, awake or asleep
    size_t spinning_ = 0;  // waiting awake for a moment before sleeping
};

}  // namespace platform
