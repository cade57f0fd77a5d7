#include "platform/core/WorkerPool.h"

#include <pthread.h>

#include <chrono>
#include <thread>

#include "platform/core/MainThread.h"

namespace platform {
namespace {
constexpr std::chrono::microseconds kSpin(200);
// A thread waits awake only while its jobs come this close together; one that waited longer for
// its last job sleeps at once, so that a steady trickle of jobs costs no spinning.
constexpr std::chrono::milliseconds kCloseJobs(1);
}  // namespace

WorkerPool::WorkerPool(size_t maxThreads) : maxThreads_(maxThreads == 0 ? 1 : maxThreads) {
    pthread_sigmask(SIG_BLOCK, nullptr, &signalMask_);
}

void WorkerPool::submit(std::function<void()> job) {
    bool spawn = false;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        queued_.store(jobs_.size(), std::memory_order_relaxed);
        if (jobs_.size() > idle_ && threads_ < maxThreads_) {
            ++threads_;
            spawn = true;
        }
        // Each thread still awake takes one job without being woken.
        wake = jobs_.size() > spinning_;
    }
    if (spawn) {
        std::thread([this] { work(); }).detach();
    } else if (wake) {
        available_.notify_one();
    }
}

// A thread that has just run a job often gets the next one a moment later (a reply to what the
// job sent); catching it awake saves the sleeping and the waking, which cost more than the job.
void WorkerPool::awaitJobBriefly() {
    const auto start = std::chrono::steady_clock::now();
    while (queued_.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() - start < kSpin) {
        // Lets the threads this one waits for run first on a busy machine.
        std::this_thread::yield();
    }
}

size_t WorkerPool::threadCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

void WorkerPool::work() {
    pthread_setname_np(pthread_self(), "dispatch-worker");
    // A new thread inherits its starter's mask: a library's thread may block every signal, and a
    // thread that cannot take the signal a script engine's collector stops threads with hangs it.
    pthread_sigmask(SIG_SETMASK, &signalMask_, nullptr);
    markWorkerThread();
    std::unique_lock<std::mutex> lock(mutex_);
    bool jobsClose = true;
    for (;;) {
        ++idle_;
        const auto idleSince = std::chrono::steady_clock::now();
        if (jobs_.empty() && jobsClose) {
            ++spinning_;
            lock.unlock();
            awaitJobBriefly();
            lock.lock();
            --spinning_;
        }
        available_.wait(lock, [this] { return !jobs_.empty(); });
        --idle_;
        jobsClose = std::chrono::steady_clock::now() - idleSince < kCloseJobs;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        queued_.store(jobs_.size(), std::memory_order_relaxed);
        lock.unlock();
        job();
        job = nullptr;  // release what the job captured before waiting again
        lock.lock();
    }
}

}  // namespace platform
