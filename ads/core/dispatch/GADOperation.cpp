/*
 * Runs a block of work and delivers one outcome, settled either by the finish callback or by a
 * timer. Both compete for an atomic flag in a shared Outcome; the winner records what happened and
 * leaves the dispatch group, whose notification then calls the completion. The callbacks own the
 * outcome and a copy of the group, so the completion can still be delivered after the operation
 * itself has been released.
 */
#include "ads/core/dispatch/GADOperation.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADStringWithFormat.h"

namespace {

// What the finish callback and the time-out race for; shared so that neither needs the operation.
struct Outcome {
    // Claimed by exchange: whoever gets false back may write the outcome and leave the group, and
    // everyone else returns.
    std::atomic<bool> settled{false};
    std::mutex lock;
    bool timedOut = false;
    std::any result;
    std::optional<platform::Error> error;
};

}  // namespace

std::shared_ptr<GADOperation> GADOperation::make(std::string operationName, double timeout,
                                                 OperationBlock operationBlock, CompletionBlock completionBlock) {
    return std::shared_ptr<GADOperation>(
        new GADOperation(std::move(operationName), timeout, std::move(operationBlock), std::move(completionBlock)));
}

GADOperation::GADOperation(std::string operationName, double timeout, OperationBlock operationBlock,
                           CompletionBlock completionBlock)
    : operationBlock_(std::move(operationBlock)),
      operationName_(std::move(operationName)),
      timeout_(timeout),
      completionBlock_(std::move(completionBlock)) {
    // Balanced by the single leave of whichever side settles the outcome. Without this entry the
    // group would be empty in start and the notification could fire before the work is done.
    completionGroup_.enter();
}

std::any GADOperation::result() const {
    std::lock_guard<std::mutex> lock(lock_);
    return result_;
}

std::optional<platform::Error> GADOperation::error() const {
    std::lock_guard<std::mutex> lock(lock_);
    return error_;
}

void GADOperation::start() {
    if (hasStarted_.exchange(true)) return;
    // Taking the blocks out of the members stops the operation from holding what they capture,
    // which may include the operation itself.
    OperationBlock work = std::move(operationBlock_);
    CompletionBlock completion = std::move(completionBlock_);
    operationBlock_ = nullptr;
    completionBlock_ = nullptr;

    // Built up front and captured by copy, since the operation and its name may be gone when the
    // time-out strikes.
    platform::Error timeoutError = GADInternalErrorWithCode(
        GADInternalErrorOperationTimedOut,
        GADStringWithFormat("Operation timed out. Name: %@, timeout: %.1f seconds.", operationName_, timeout_));

    auto outcome = std::make_shared<Outcome>();
    completionGroup_.notify(platform::DispatchQueue::global(), [outcome, completion, timeoutError] {
        std::any result;
        std::optional<platform::Error> error;
        {
            std::lock_guard<std::mutex> lock(outcome->lock);
            result = std::move(outcome->result);
            // The time-out sets only the flag, so its error is filled in here and the result
            // handed on is empty.
            error = outcome->timedOut ? std::optional<platform::Error>(timeoutError) : outcome->error;
            outcome->result.reset();
            outcome->error.reset();
        }
        if (completion) completion(std::move(result), std::move(error));
    });

    std::weak_ptr<GADOperation> weakSelf = weak_from_this();
    // The group is shared by copy, so leaving it does not need the operation to exist.
    platform::DispatchGroup group = completionGroup_;
    Finish finish = [outcome, weakSelf, group](std::any result, std::optional<platform::Error> error) mutable {
        if (outcome->settled.exchange(true)) return;
        if (auto self = weakSelf.lock()) {
            std::lock_guard<std::mutex> lock(self->lock_);
            // These are copies for result() and error(); the originals are moved into the outcome
            // below.
            self->result_ = result;
            self->error_ = error;
        }
        {
            std::lock_guard<std::mutex> lock(outcome->lock);
            outcome->result = std::move(result);
            outcome->error = std::move(error);
        }
        // Leaving comes last because it releases the notification, which reads the outcome.
        group.leave();
    };
    // The work may call finish before it returns. The timer is still set up then, but finds the
    // outcome settled and does nothing.
    if (work) work(finish);

    // An infinite timeout passes this test, but GADDispatchAfter refuses it, so the operation
    // waits for the work as it does with 0, after two error events.
    if (timeout_ > 0) {
        GADDispatchAfter(GADDispatchTimeFromInterval(timeout_), platform::DispatchQueue::global(),
                         [outcome, weakSelf, group, timeoutError]() mutable {
                             if (outcome->settled.exchange(true)) return;
                             {
                                 std::lock_guard<std::mutex> lock(outcome->lock);
                                 outcome->timedOut = true;
                             }
                             // The operation may be gone by now; if it still exists, its error is
                             // set before the group is left, so a completion that asks for it sees
                             // the time-out.
                             if (auto self = weakSelf.lock()) {
                                 std::lock_guard<std::mutex> lock(self->lock_);
                                 self->error_ = timeoutError;
                             }
                             group.leave();
                         });
    }
}
