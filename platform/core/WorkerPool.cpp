#include "platform/core/WorkerPool.h"

#include <pthread.h>

#include <thread>

#include "platform/core/MainThread.h"

namespace platform {

WorkerPool::WorkerPool(size_t maxThreads) : maxThreads_(maxThreads == 0 ? 1 : maxThreads) {}

void WorkerPool::submit(std::function<void()> job) {
    bool spawn = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_ && threads_ < maxThreads_) {
            ++threads_;
            spawn = true;
        }
    }
    if (spawn) {
        std::thread([this] { work(); }).detach();
    } else {
        available_.notify_one();
    }
}

size_t WorkerPool::threadCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

void WorkerPool::work() {
    pthread_setname_np(pthread_self(), "dispatch-worker");
    markWorkerThread();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        available_.wait(lock, [this] { return !jobs_.empty(); });
        --idle_;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // release what the job captured before waiting again
        lock.lock();
    }
}

}  // namespace platform
