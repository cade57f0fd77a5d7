#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/DispatchRuntime.h"
#include "platform/core/MainContext.h"
#include "platform/core/MainThread.h"

namespace platform {

namespace {

// Deadlines live in tables. Each virtual clock has one. The real clocks share one time base
// (CLOCK_MONOTONIC) and two tables: the main queue's, whose deadlines the main loop sleeps until,
// so that a main-thread timer wakes only the main thread, and every other queue's, which a timer
// thread sleeps until. Whichever wakes hands over everything due in both, in order.
struct TableId {
    const Clock* clock;  // null: the real clocks
    bool mainQueue;
    bool operator<(const TableId& other) const {
        return std::pair(clock, mainQueue) < std::pair(other.clock, other.mainQueue);
    }
};

constexpr TableId kRealMain{nullptr, true};
constexpr TableId kRealOther{nullptr, false};

TableId tableFor(const Clock& clock, const DispatchQueue& queue) {
    if (clock.isVirtual()) return {&clock, false};
    return queue.kind() == DispatchQueue::Kind::Main ? kRealMain : kRealOther;
}

std::vector<TableId> tablesOf(const Clock& clock) {
    if (clock.isVirtual()) return {{&clock, false}};
    return {kRealMain, kRealOther};
}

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
    std::map<TableId, Table> tables;
    std::unordered_map<Token, std::pair<TableId, Key>> index;
    uint64_t nextSequence = 1;
    Token nextToken = 1;
    bool realClockActive = true;
    bool threadStarted = false;
    // Serialises hand-offs so that deadlines reach their queues in deadline order even when the
    // timer thread and an advancing virtual clock fire at once.
    std::mutex fireMutex;

    const Table* findLocked(TableId id) const {
        auto it = tables.find(id);
        return it == tables.end() || it->second.empty() ? nullptr : &it->second;
    }

    void startThreadLocked() {
        if (threadStarted) return;
        threadStarted = true;
        std::thread([this] { timerThread(); }).detach();
    }

    // Wakes for the real-clock deadlines of queues other than the main one; idle while a virtual
    // clock is installed, since virtual deadlines fire only when the test moves time.
    void timerThread() {
        RealClock real;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const Table* table = findLocked(kRealOther);
            if (!realClockActive || !table) {
                wake.wait(lock);
                continue;
            }
            TimeInterval due = table->begin()->first.first;
            TimeInterval now = real.monotonic();
            if (due > now) {
                wake.wait_for(lock, std::chrono::duration<double>(due - now));
                continue;
            }
            lock.unlock();
            fireDueIn({kRealMain, kRealOther}, now);
            lock.lock();
        }
    }

    // Hands every deadline of the tables `ids` due at `monotonicNow` to its queue, in order.
    size_t fireDueIn(const std::vector<TableId>& ids, TimeInterval monotonicNow) {
        std::lock_guard<std::mutex> fireLock(fireMutex);
        std::vector<std::pair<Key, Entry>> due;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (TableId id : ids) {
                auto t = tables.find(id);
                if (t == tables.end()) continue;
                Table& table = t->second;
                while (!table.empty() && table.begin()->first.first <= monotonicNow) {
                    auto first = table.begin();
                    index.erase(first->second.token);
                    due.emplace_back(first->first, std::move(first->second));
                    table.erase(first);
                }
            }
        }
        // Deadlines taken from both real-clock tables are handed over in one order.
        std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [key, entry] : due) entry.queue->async(std::move(entry.callback));
        return due.size();
    }

    // For the main loop's deadline source: how long until the main queue's earliest real-clock
    // deadline is due.
    std::optional<TimeInterval> secondsUntilMainDue() const {
        std::lock_guard<std::mutex> lock(mutex);
        const Table* table = findLocked(kRealMain);
        if (!realClockActive || !table) return std::nullopt;
        return table->begin()->first.first - RealClock().monotonic();
    }
};

DeadlineScheduler::DeadlineScheduler() : impl_(std::make_unique<Impl>()) {
    MainContext::attachDeadlineSource([this] { return impl_->secondsUntilMainDue(); },
                                      [this] { impl_->fireDueIn({kRealMain, kRealOther}, RealClock().monotonic()); });
}

DeadlineScheduler& DeadlineScheduler::shared() {
    static DeadlineScheduler* scheduler = new DeadlineScheduler();  // lives until exit
    return *scheduler;
}

DeadlineScheduler::Token DeadlineScheduler::schedule(TimeInterval monotonicDeadline,
                                                     std::shared_ptr<DispatchQueue> queue,
                                                     std::function<void()> callback) {
    if (!queue) queue = DispatchQueue::main();
    Clock& clock = Clock::current();
    const TableId id = tableFor(clock, *queue);
    Token token;
    bool earliest;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        token = impl_->nextToken++;
        Key k{monotonicDeadline, impl_->nextSequence++};
        Table& table = impl_->tables[id];
        earliest = table.empty() || k < table.begin()->first;
        table.emplace(k, Entry{token, std::move(queue), std::move(callback)});
        impl_->index.emplace(token, std::make_pair(id, k));
        if (id.clock == nullptr && !id.mainQueue) {
            impl_->startThreadLocked();
            if (earliest) impl_->wake.notify_all();
        }
    }
    if (id.clock != nullptr) {
        // Virtual time has already reached this deadline: nobody would advance to it, so it is
        // due now (with anything else due, in order).
        TimeInterval now = clock.monotonic();
        if (monotonicDeadline <= now) {
            impl_->fireDueIn({id}, now);
        } else if (!onMainThread() && DispatchRuntime::fastForwarding()) {
            MainContext::wakeup();  // an idle fast-forwarding loop may now jump to it
        }
    } else if (id.mainQueue && earliest && !onMainThread()) {
        MainContext::wakeup();  // the loop may be asleep until a later deadline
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
    std::vector<TableId> ids = tablesOf(Clock::current());
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::optional<TimeInterval> earliest;
    for (TableId id : ids) {
        if (const Table* table = impl_->findLocked(id)) {
            TimeInterval first = table->begin()->first.first;
            if (!earliest || first < *earliest) earliest = first;
        }
    }
    if (earliest && deadline) *deadline = *earliest;
    return earliest.has_value();
}

size_t DeadlineScheduler::pendingCount() const {
    std::vector<TableId> ids = tablesOf(Clock::current());
    std::lock_guard<std::mutex> lock(impl_->mutex);
    size_t count = 0;
    for (TableId id : ids) {
        if (const Table* table = impl_->findLocked(id)) count += table->size();
    }
    return count;
}

size_t DeadlineScheduler::fireDue(TimeInterval monotonicNow) {
    return impl_->fireDueIn(tablesOf(Clock::current()), monotonicNow);
}

void DeadlineScheduler::clockDidChange() {
    bool real = !Clock::current().isVirtual();
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->realClockActive = real;
        impl_->wake.notify_all();
    }
    MainContext::wakeup();  // the main queue's real-clock deadlines are due again, or held
}

void DeadlineScheduler::forgetClock(const Clock* clock) {
    Table dropped;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto it = impl_->tables.find({clock, false});
        if (it == impl_->tables.end()) return;
        dropped = std::move(it->second);
        impl_->tables.erase(it);
        for (auto& [key, entry] : dropped) impl_->index.erase(entry.token);
    }
}

}  // namespace platform
