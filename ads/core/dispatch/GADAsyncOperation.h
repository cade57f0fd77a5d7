#pragma once
// An asynchronous operation for operation queues: start runs the task once, and the operation
// counts as finished only when the task calls its completion (from any thread; later calls
// change nothing). Cancellation is not checked.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/core/DispatchQueue.h"

class GADAsyncOperation : public platform::Operation {
public:
    using Completion = std::function<void()>;
    using TaskBlock = std::function<void(Completion completion)>;

    static std::shared_ptr<GADAsyncOperation> make(TaskBlock taskBlock);
    explicit GADAsyncOperation(TaskBlock taskBlock);

    bool isAsynchronous() const override { return true; }
    void start() override;

private:
    TaskBlock taskBlock_;
    std::atomic<bool> started_{false};
};
