/*
 * Counts permits under the mutex of a shared state: signal() adds one and wakes waiters, and
 * wait() sleeps until the count is positive, then takes one.
 */
#include "platform/core/ClockWait.h"
#include "platform/core/DispatchQueue.h"

namespace platform {

struct DispatchSemaphore::State : ClockWaitable {
    long value = 0;
};

DispatchSemaphore::DispatchSemaphore(long value) : state_(std::make_shared<State>()) { state_->value = value; }

DispatchSemaphore::~DispatchSemaphore() = default;

void DispatchSemaphore::signal() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->value;
    state_->wakeWaiters();
}

bool DispatchSemaphore::wait(TimeInterval timeout) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    State& state = *state_;
    // A wait that times out leaves the count untouched.
    if (!ClockWaitable::wait(state_, lock, [&state] { return state.value > 0; }, timeout)) return false;
    --state.value;
    return true;
}

}  // namespace platform
