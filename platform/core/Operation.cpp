/*
 * Carries one operation through a one-way life: started, executing, finished. The flags, the
 * dependency lists and the queue's hooks sit in a shared State behind its mutex, and hooks and
 * blocks are called only after that mutex is released. start() runs main(), and finish() ends the
 * life, waking waiters, dependents and the queue. Dependencies are held strongly, while the way
 * back to dependents is weak.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/core/DispatchQueue.h"
#include "platform/core/OperationState.h"

namespace platform {


Operation::Operation() : state_(std::make_shared<State>()) {}

Operation::~Operation() = default;

void Operation::start() {
    bool skip;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->started || state_->finished) {
            std::fprintf(stderr, "Operation::start: the operation was already started\n");
            std::fflush(stderr);
            std::abort();
        }
        state_->started = true;
        // An operation cancelled before its start skips main() but still goes through finish(), so
        // its waiters, dependents and queue are released.
        skip = state_->cancelled;
    }
    if (skip) {
        finish();
        return;
    }
    markExecuting();
    main();
    // An asynchronous operation may still be working when main() returns, so it has to call
    // finish() itself.
    if (!isAsynchronous()) finish();
}

void Operation::cancel() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->cancelled || state_->finished) return;
        // Only a flag: a main() already running goes on unless it looks at isCancelled().
        state_->cancelled = true;
    }
    // A cancelled operation no longer waits for its dependencies.
    state_->notifyReadinessChanged();
}

bool Operation::isCancelled() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->cancelled;
}

bool Operation::isExecuting() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->executing;
}

bool Operation::isFinished() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->finished;
}

bool Operation::isReady() const {
    std::vector<std::shared_ptr<Operation>> deps;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->cancelled) return true;
        // Copied because isFinished() locks each dependency's own mutex, and this one is not held
        // meanwhile.
        deps = state_->dependencies;
    }
    return std::all_of(deps.begin(), deps.end(), [](const auto& d) { return d->isFinished(); });
}

void Operation::addDependency(const std::shared_ptr<Operation>& op) {
    if (!op || op.get() == this) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (std::find(state_->dependencies.begin(), state_->dependencies.end(), op) !=
            state_->dependencies.end()) {
            return;
        }
        state_->dependencies.push_back(op);
    }
    std::lock_guard<std::mutex> lock(op->state_->mutex);
    // finish() sets the flag and takes the list under this same mutex, so a dependency finishing
    // right now either sees the new entry or is seen here as finished.
    if (!op->state_->finished) op->state_->dependents.push_back(state_);
}

void Operation::removeDependency(const std::shared_ptr<Operation>& op) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto& deps = state_->dependencies;
        auto it = std::find(deps.begin(), deps.end(), op);
        if (it == deps.end()) return;
        deps.erase(it);
    }
    state_->notifyReadinessChanged();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->dependencies;
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->completion = std::move(block);
}

void Operation::waitUntilFinished() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->finishedChanged.wait(lock, [this] { return state_->finished; });
}

void Operation::markExecuting() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->finished) state_->executing = true;
}

void Operation::finish() {
    std::function<void()> completion;
    std::function<void()> finishedHook;
    std::vector<std::weak_ptr<State>> dependents;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // A second call ends here, so the hooks run once.
        if (state_->finished) return;
        state_->executing = false;
        state_->finished = true;
        completion = std::move(state_->completion);
        finishedHook = std::move(state_->finishedHook);
        state_->readinessChanged = nullptr;
        dependents.swap(state_->dependents);
        // Threads in waitUntilFinished() can wake from here on, possibly before the completion
        // block has run.
        state_->finishedChanged.notify_all();
    }
    // The operation may be released by its queue below; keep it alive until done here.
    auto keepAlive = weak_from_this().lock();
    if (completion) completion();
    for (auto& weak : dependents) {
        if (auto dependent = weak.lock()) dependent->notifyReadinessChanged();
    }
    // Comes last: the queue drops its reference here and may then count itself empty, by which
    // time the completion block has returned.
    if (finishedHook) finishedHook();
}

}  // namespace platform
