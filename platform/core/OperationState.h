#pragma once
// The shared state of an operation, seen by the operation and by the queue that runs it.
// Internal to platform_core.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/DispatchQueue.h"

namespace platform {

struct Operation::State {
    mutable std::mutex mutex;
    std::condition_variable finishedChanged;
    bool cancelled = false;
    bool started = false;
    bool executing = false;
    bool finished = false;
    bool enqueued = false;
    std::vector<std::shared_ptr<Operation>> dependencies;
    // Operations that wait for this one; told when it finishes.
    std::vector<std::weak_ptr<State>> dependents;
    std::function<void()> completion;
    // Set by the operation queue that holds the operation.
    std::function<void()> readinessChanged;
    std::function<void()> finishedHook;

    void notifyReadinessChanged() {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mutex);
            hook = readinessChanged;
        }
        if (hook) hook();
    }
};

}  // namespace platform
