#include <chrono>

#include "platform/core/DispatchQueue.h"

namespace platform {

DispatchSemaphore::DispatchSemaphore(long value) : value_(value) {}

void DispatchSemaphore::signal() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++value_;
    cv_.notify_one();
}

bool DispatchSemaphore::wait(TimeInterval realTimeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto available = [this] { return value_ > 0; };
    if (realTimeout < 0) {
        cv_.wait(lock, available);
    } else if (!cv_.wait_for(lock, std::chrono::duration<double>(realTimeout), available)) {
        return false;
    }
    --value_;
    return true;
}

}  // namespace platform
