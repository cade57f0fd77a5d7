#pragma once
// The threads that run dispatch queues' blocks. Internal to platform_core.
//
// Jobs start in submission order. A job that finds no idle thread gets a new one, up to
// `maxThreads`, so that blocks which wait (on a semaphore, a sync to another queue, I/O) do not
// starve the rest. Threads live until the process exits.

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

    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::function<void()>> jobs_;
    size_t maxThreads_;
    size_t threads_ = 0;
    size_t idle_ = 0;
};

}  // namespace platform
