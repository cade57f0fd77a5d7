/*
 * Adapts a callback-style task to a queue operation: start marks it executing, hands the task a
 * completion and leaves the finishing to it.
 */
#include "ads/core/dispatch/GADAsyncOperation.h"

std::shared_ptr<GADAsyncOperation> GADAsyncOperation::make(TaskBlock taskBlock) {
    return std::make_shared<GADAsyncOperation>(std::move(taskBlock));
}

GADAsyncOperation::GADAsyncOperation(TaskBlock taskBlock) : taskBlock_(std::move(taskBlock)) {}

void GADAsyncOperation::start() {
    if (started_.exchange(true)) return;
    markExecuting();
    auto self = std::static_pointer_cast<GADAsyncOperation>(shared_from_this());
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The completion owns the operation, so it lives as long as the task keeps a copy. All copies
    // share one flag, so only the first call finishes it.
    Completion completion = [self, done] {
        if (done->exchange(true)) return;
        self->finish();
    };
    if (taskBlock_) {
        taskBlock_(completion);
    } else {
        completion();
    }
}
