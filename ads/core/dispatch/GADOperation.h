#pragma once
// One named unit of asynchronous work that finishes exactly once: by its own finish call or by
// its time-out (internal error 17), whichever comes first. The work runs synchronously inside
// start(); the time-out counts from the moment the work returns, on the platform clock; the
// completion always runs on the default global queue. Finishing is safe from any thread.

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"

class GADOperation : public std::enable_shared_from_this<GADOperation> {
public:
    using Finish = std::function<void(std::any result, std::optional<platform::Error> error)>;
    using OperationBlock = std::function<void(Finish finish)>;
    using CompletionBlock = std::function<void(std::any result, std::optional<platform::Error> error)>;

    // `timeout` 0 or less waits for the work for ever.
    static std::shared_ptr<GADOperation> make(std::string operationName, double timeout, OperationBlock operationBlock,
                                              CompletionBlock completionBlock);

    // Runs the operation; only the first call has an effect.
    void start();

    const std::string& operationName() const { return operationName_; }
    double timeout() const { return timeout_; }
    bool hasStarted() const { return hasStarted_.load(); }
    std::any result() const;
    std::optional<platform::Error> error() const;

private:
    GADOperation(std::string operationName, double timeout, OperationBlock operationBlock,
                 CompletionBlock completionBlock);

    OperationBlock operationBlock_;
    std::atomic<bool> hasStarted_{false};
    platform::DispatchGroup completionGroup_;
    mutable std::mutex lock_;
    std::any result_;
    std::optional<platform::Error> error_;
    std::string operationName_;
    double timeout_;
    CompletionBlock completionBlock_;
};
