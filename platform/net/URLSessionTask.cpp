/*
 * Keeps the state of one transfer where callers on other threads can read and change it. One mutex
 * guards the fields shared with the network thread, so the getters hand out copies. The calls that
 * change the state move state_ under the lock first and then tell transfer_, which does the
 * network work and later marks the task Completed; transfer_ must be set before them.
 */
#include "platform/net/URLSessionTask.h"

#include "platform/net/URLSessionTransfer.h"

namespace platform {

// Members initialize in declaration order, originalRequest_ before currentRequest_, so the copy is
// taken before the request is moved from.
URLSessionTask::URLSessionTask(uint64_t identifier, URLRequest request)
    : identifier_(identifier), originalRequest_(request), currentRequest_(std::move(request)) {}

URLSessionTask::~URLSessionTask() = default;

URLRequest URLSessionTask::currentRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentRequest_;
}

std::shared_ptr<const HTTPURLResponse> URLSessionTask::response() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return response_;
}

std::optional<Error> URLSessionTask::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

URLSessionTaskState URLSessionTask::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

int64_t URLSessionTask::countOfBytesReceived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesReceived_;
}

int64_t URLSessionTask::countOfBytesExpectedToReceive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return response_ ? response_->expectedContentLength() : -1;
}

std::string URLSessionTask::taskDescription() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return description_;
}

void URLSessionTask::setTaskDescription(std::string description) {
    std::lock_guard<std::mutex> lock(mutex_);
    description_ = std::move(description);
}

std::optional<int64_t> URLSessionTask::maximumBodyLength() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maximumBodyLength_;
}

void URLSessionTask::setMaximumBodyLength(std::optional<int64_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    maximumBodyLength_ = bytes;
}

void URLSessionTask::resume() {
    bool starting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Running, Canceling and Completed all return here, so a second resume() cannot start the
        // exchange again.
        if (state_ != URLSessionTaskState::Suspended) return;
        state_ = URLSessionTaskState::Running;
        starting = !started_;
        started_ = true;
    }
    // The lock is released by now, as the transfer reads state() under the same non-recursive
    // mutex. The cast relies on the object being a URLSessionDataTask owned by a shared_ptr.
    auto self = std::static_pointer_cast<URLSessionDataTask>(shared_from_this());
    if (starting) {
        transfer_->start(self);
    } else {
        transfer_->stateChanged(self);
    }
}

void URLSessionTask::suspend() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != URLSessionTaskState::Running) return;
        state_ = URLSessionTaskState::Suspended;
    }
    transfer_->stateChanged(std::static_pointer_cast<URLSessionDataTask>(shared_from_this()));
}

bool URLSessionTask::hasStarted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

void URLSessionTask::cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == URLSessionTaskState::Completed || state_ == URLSessionTaskState::Canceling) return;
        state_ = URLSessionTaskState::Canceling;
    }
    // Atomic, so that blocks on the delegate's side can drop callbacks without taking the lock.
    cancelRequested_ = true;
    transfer_->cancel(std::static_pointer_cast<URLSessionDataTask>(shared_from_this()));
}

}  // namespace platform
