#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

namespace platform {

namespace {

// Real clocks share one time base (CLOCK_MONOTONIC), so their deadlines share one table; each
// virtual clock has its own.
const Clock* tableKey(const Clock& clock) { return clock.isVirtual() ? &clock : nullptr; }

struct Entry {
    DeadlineScheduler::Token token;
    std::shared_ptr<DispatchQueue> queue;
    std::function<void()> callback;
};

// Ordered by deadline, then by scheduling order.
using Key = std::pair<TimeInterval, uint64_t>;
using Table = std::map<Key, Entry>;

}  // namespace

struct DeadlineScheduler::Impl {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::map<const Clock*, Table> tables;
    std::unordered_map<Token, std::pair<const Clock*, Key>> index;
    uint64_t nextSequence = 1;
    Token nextToken = 1;
    bool realClockActive = true;
    bool threadStarted = false;
    // Serialises hand-offs so that deadlines reach their queues in deadline order even when the
    // timer thread and an advancing virtual clock fire at once.
    std::mutex fireMutex;

    void startThreadLocked(DeadlineScheduler* owner) {
        if (threadStarted) return;
        threadStarted = true;
        std::thread([owner] { owner->impl_->timerThread(owner); }).detach();
    }

    // Hands real-clock deadlines to their queues as they fall due; idle while a virtual clock is
    // installed, since virtual deadlines fire only when the test moves time.
    void timerThread(DeadlineScheduler* owner) {
        RealClock real;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            auto it = tables.find(nullptr);
            if (!realClockActive || it == tables.end() || it->second.empty()) {
                wake.wait(lock);
                continue;
            }
            TimeInterval due = it->second.begin()->first.first;
            TimeInterval now = real.monotonic();
            if (due > now) {
                wake.wait_for(lock, std::chrono::duration<double>(due - now));
                continue;
            }
            lock.unlock();
            owner->fireDueIn(nullptr, now);
            lock.lock();
        }
    }
};

DeadlineScheduler::DeadlineScheduler() : impl_(std::make_unique<Impl>()) {}

DeadlineScheduler& DeadlineScheduler::shared() {
    static DeadlineScheduler* scheduler = new DeadlineScheduler();  // lives until exit
    return *scheduler;
}

DeadlineScheduler::Token DeadlineScheduler::schedule(TimeInterval monotonicDeadline,
                                                     std::shared_ptr<DispatchQueue> queue,
                                                     std::function<void()> callback) {
    if (!queue) queue = DispatchQueue::main();
    Clock& clock = Clock::current();
    const Clock* key = tableKey(clock);
    Token token;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        token = impl_->nextToken++;
        Key k{monotonicDeadline, impl_->nextSequence++};
        Table& table = impl_->tables[key];
        bool earliest = table.empty() || k < table.begin()->first;
        table.emplace(k, Entry{token, std::move(queue), std::move(callback)});
        impl_->index.emplace(token, std::make_pair(key, k));
        if (key == nullptr) {
            impl_->startThreadLocked(this);
            if (earliest) impl_->wake.notify_all();
        }
    }
    // Virtual time has already reached this deadline: nobody would advance to it, so it is due
    // now (with anything else due, in order).
    if (key != nullptr) {
        TimeInterval now = clock.monotonic();
        if (monotonicDeadline <= now) fireDueIn(key, now);
    }
    return token;
}

bool DeadlineScheduler::cancel(Token token) {
    Entry removed;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto it = impl_->index.find(token);
        if (it == impl_->index.end()) return false;
        auto table = impl_->tables.find(it->second.first);
        auto entry = table->second.find(it->second.second);
        removed = std::move(entry->second);
        table->second.erase(entry);
        impl_->index.erase(it);
    }
    // The callback (and whatever it captured) is released outside the lock.
    return true;
}

bool DeadlineScheduler::nextDeadline(TimeInterval* deadline) const {
    const Clock* key = tableKey(Clock::current());
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->tables.find(key);
    if (it == impl_->tables.end() || it->second.empty()) return false;
    if (deadline) *deadline = it->second.begin()->first.first;
    return true;
}

size_t DeadlineScheduler::pendingCount() const {
    const Clock* key = tableKey(Clock::current());
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->tables.find(key);
    return it == impl_->tables.end() ? 0 : it->second.size();
}

size_t DeadlineScheduler::fireDue(TimeInterval monotonicNow) {
    return fireDueIn(tableKey(Clock::current()), monotonicNow);
}

size_t DeadlineScheduler::fireDueIn(const Clock* key, TimeInterval monotonicNow) {
    std::lock_guard<std::mutex> fireLock(impl_->fireMutex);
    std::vector<Entry> due;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto t = impl_->tables.find(key);
        if (t == impl_->tables.end()) return 0;
        Table& table = t->second;
        while (!table.empty() && table.begin()->first.first <= monotonicNow) {
            auto first = table.begin();
            impl_->index.erase(first->second.token);
            due.push_back(std::move(first->second));
            table.erase(first);
        }
    }
    for (Entry& entry : due) entry.queue->async(std::move(entry.callback));
    return due.size();
}

void DeadlineScheduler::clockDidChange() {
    bool real = !Clock::current().isVirtual();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->realClockActive = real;
    impl_->wake.notify_all();
}

void DeadlineScheduler::forgetClock(const Clock* clock) {
    Table dropped;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto it = impl_->tables.find(clock);
        if (it == impl_->tables.end()) return;
        dropped = std::move(it->second);
        impl_->tables.erase(it);
        for (auto& [key, entry] : dropped) impl_->index.erase(entry.token);
    }
}

}  // namespace platform
