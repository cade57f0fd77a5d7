/*
 * Counts entered work and, when the count falls to zero, wakes the waiters and queues the stored
 * notifications. The count and the notifications share the mutex inherited from ClockWaitable.
 * Blocks submitted through async() hold the shared state rather than the group, so the group may
 * be destroyed while they are still queued.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/core/ClockWait.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/MainContext.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"

namespace platform {

struct DispatchGroup::State : ClockWaitable {
    long count = 0;
    std::atomic<int> mainThreadWaits{0};
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> notifications;

    void leave() {
        decltype(notifications) due;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (count == 0) {
                std::fprintf(stderr, "DispatchGroup::leave: more leaves than enters\n");
                std::fflush(stderr);
                std::abort();
            }
            if (--count > 0) return;
            // Taking the list under the lock makes each notification go out once. The blocks are
            // queued after unlocking, so no queue's lock is taken while this one is held.
            due.swap(notifications);
            wakeWaiters();
        }
        for (auto& [queue, block] : due) queue->async(std::move(block));
        // A wait() on the main thread re-checks the group at once.
        if (mainThreadWaits.load() > 0) MainContext::wakeup();
    }

    bool isEmpty() {
        std::lock_guard<std::mutex> lock(mutex);
        return count == 0;
    }
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

DispatchGroup::~DispatchGroup() = default;

void DispatchGroup::enter() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->count;
}

void DispatchGroup::leave() {
    // The last leave lets a waiter return and drop the group while leave() still runs: keep the
    // state alive until it is done.
    std::shared_ptr<State> state = state_;
    state->leave();
}

void DispatchGroup::async(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block) {
    // Entering before the block is queued means a wait() or notify() right after async() already
    // sees the group as busy.
    enter();
    queue->async([state = state_, block = std::move(block)] {
        block();
        state->leave();
    });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // The count is checked and the block stored under one lock; otherwise the last leave()
        // could slip in between and the notification would stay in the list.
        if (state_->count > 0) {
            state_->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool DispatchGroup::wait(TimeInterval timeout) {
    State& state = *state_;
    const bool onClock = timeout >= 0 && Clock::current().isVirtual();
    if (onMainThread()) {
        // Raised before the count is first checked, so a leave() that empties the group after that
        // check sees it and wakes the loop.
        ++state.mainThreadWaits;
        bool emptied;
        if (onClock) {
            std::unique_lock<std::mutex> lock(state.mutex);
            emptied = ClockWaitable::wait(state_, lock, [&state] { return state.count == 0; }, timeout);
        } else {
            emptied = RunLoop::main().runUntil([&state] { return state.isEmpty(); }, timeout);
        }
        --state.mainThreadWaits;
        return emptied;
    }
    std::unique_lock<std::mutex> lock(state.mutex);
    return ClockWaitable::wait(state_, lock, [&state] { return state.count == 0; }, timeout);
}

}  // namespace platform
