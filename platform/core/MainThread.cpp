#include "platform/core/MainThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace platform {

namespace {
std::atomic<std::thread::id> mainThreadId{};
thread_local bool workerThread = false;
}  // namespace

void markWorkerThread() { workerThread = true; }

void claimMainThread() {
    if (workerThread) return;
    std::thread::id none{};
    mainThreadId.compare_exchange_strong(none, std::this_thread::get_id());
}

bool onMainThread() {
    std::thread::id id = mainThreadId.load();
    // Until a thread claims it, the process's initial thread is the main thread.
    if (id == std::thread::id{}) return syscall(SYS_gettid) == getpid();
    return id == std::this_thread::get_id();
}

}  // namespace platform
