/*
 * Runs blocks on serial, concurrent and main queues, using a shared worker pool and the main loop.
 * enqueue() puts an item on the queue's list; a serial queue is then drained by one owner at a
 * time, a concurrent one launches whatever its barriers allow, and the main one is emptied by the
 * main loop. Synchronous callers on worker queues wait for their turn and run the block on their
 * own thread. Items are also counted as outstanding work from submission to completion, except
 * while they wait on a suspended queue, and the idle checks rest on that count.
 */
#include "platform/core/DispatchQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/core/DispatchRuntime.h"
#include "platform/core/MainContext.h"
#include "platform/core/MainThread.h"

namespace platform {

namespace {

// A serial queue runs this many blocks in a row before it yields its worker to other queues.
constexpr int kSerialBatch = 64;

// A caller blocked in sync(): it is told when its turn has come (`go`) or, for the main queue,
// when the main thread has run its block (`done`).
struct SyncWaiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool go = false;
    bool done = false;
    // Set just for the main queue, where another thread runs the block; elsewhere the waiting
    // caller runs it itself.
    const DispatchQueue::Block* block = nullptr;

    // Notifies under the lock: the waiter lives on its caller's stack and may be gone as soon
    // as the lock is released.
    void signalGo() {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
        cv.notify_all();
    }
    void signalDone() {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        cv.notify_all();
    }
    void awaitGo() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return go; });
    }
    void awaitDone() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return done; });
    }
};

// Carries either a block to run or a waiter to signal; with a waiter, `block` stays empty.
struct Item {
    DispatchQueue::Block block;
    SyncWaiter* waiter = nullptr;
    bool barrier = false;
};

[[noreturn]] void abortDeadlock(const std::string& label) {
    std::fprintf(stderr,
                 "DispatchQueue::sync: deadlock: the calling thread is already running a block of "
                 "queue \"%s\"\n",
                 label.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

const char* toString(QoS qos) {
    switch (qos) {
        case QoS::UserInteractive: return "user-interactive";
        case QoS::UserInitiated: return "user-initiated";
        case QoS::Default: return "default";
        case QoS::Utility: return "utility";
        case QoS::Background: return "background";
        case QoS::Unspecified: return "unspecified";
    }
    return "unspecified";
}

// The mutex guards the list and the counters, and blocks run with it released, so a block may
// submit more work to its own queue. `global` is set before the queue is handed out and not
// changed afterwards.
struct DispatchQueue::Impl {
    std::mutex mutex;
    std::deque<Item> pending;
    int suspendCount = 0;
    bool draining = false;  // serial: a worker or a sync caller owns the queue
    int running = 0;        // concurrent: blocks started and not finished
    bool barrierRunning = false;
    bool global = false;

    static void count(const DispatchQueue& q, long delta) {
        if (q.kind() == Kind::Main) {
            DispatchRuntime::shared().addMainWork(delta);
        } else {
            DispatchRuntime::shared().addWorkerWork(delta);
        }
    }

    // The scope marks the queue as running on this thread while the block executes, which
    // current() and the deadlock checks in sync() and syncBarrier() depend on.
    static void run(DispatchQueue& q, const Block& block) {
        RunningQueueScope scope(&q);
        block();
    }

    // The caller must already have set `draining`, since the submitted task takes over that
    // ownership. The task also holds a reference, so the queue outlives its last outside owner
    // until the drain ends.
    static void submitDrain(DispatchQueue& q) {
        DispatchRuntime::shared().pool().submit(
            [self = q.shared_from_this()] { self->impl_->drainSerial(*self); });
    }

    void enqueue(DispatchQueue& q, Item item) {
        std::unique_lock<std::mutex> lock(mutex);
        bool counted = suspendCount == 0;
        pending.push_back(std::move(item));
        // Counted before the lock is released, so the matching decrement cannot come first. Items
        // added during a suspension are left out here and counted by resume().
        if (counted) count(q, 1);
        switch (q.kind()) {
            case Kind::Main: {
                bool first = pending.size() == 1;
                lock.unlock();
                // The main thread looks at the queue before it next sleeps; others wake it.
                if (counted && first && !onMainThread()) MainContext::wakeup();
                break;
            }
            case Kind::Serial: {
                // If the queue already has an owner, nothing needs starting: the owner looks at
                // the list under this same lock before it gives up `draining`.
                bool start = counted && !draining;
                if (start) draining = true;
                lock.unlock();
                if (start) submitDrain(q);
                break;
            }
            case Kind::Concurrent: {
                std::vector<Item> ready = takeLaunchable();
                lock.unlock();
                launch(q, std::move(ready));
                break;
            }
        }
    }

    void drainSerial(DispatchQueue& q) {
        for (int n = 0;; ++n) {
            std::unique_lock<std::mutex> lock(mutex);
            if (suspendCount > 0 || pending.empty()) {
                // Cleared under the same lock as the emptiness check. If the lock were dropped in
                // between, a new item could see an owner that is about to leave and be stranded.
                draining = false;
                return;
            }
            // Blocks run for n = 0 to 63; at n = 64, with work still pending, the drain goes to
            // the back of the pool. `draining` stays true, so nobody else can start a second drain
            // meanwhile.
            if (n == kSerialBatch) {
                lock.unlock();
                submitDrain(q);
                return;
            }
            Item item = std::move(pending.front());
            pending.pop_front();
            lock.unlock();
            if (item.waiter) {
                item.waiter->signalGo();  // the sync caller now owns the queue
                // Returns with `draining` still set: ownership passes to the sync caller, who ends
                // it through releaseSerial().
                return;
            }
            run(q, item.block);
            // Destroys the captures before the work is counted as finished, so a thread that sees
            // the queues idle does not race with their destructors.
            item.block = nullptr;
            count(q, -1);
        }
    }

    // Gives the queue back after a sync caller ran its block on it.
    void releaseSerial(DispatchQueue& q) {
        // Remaining blocks go to a worker rather than running on the sync caller's thread, and
        // ownership passes along without `draining` being cleared. Clearing it happens under the
        // lock, as in drainSerial().
        std::unique_lock<std::mutex> lock(mutex);
        if (suspendCount == 0 && !pending.empty()) {
            lock.unlock();
            submitDrain(q);
        } else {
            draining = false;
        }
    }

    bool mainHasWork() {
        std::lock_guard<std::mutex> lock(mutex);
        return suspendCount == 0 && !pending.empty();
    }

    void drainMain(DispatchQueue& q) {
        size_t budget;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // With three blocks queued, the budget is 3; a fourth added by the first block stays
            // for the next turn.
            budget = pending.size();
        }
        // Only the blocks queued before this turn run now; later ones wait for the next turn
        // of the loop, so other sources get their share.
        while (budget-- > 0) {
            Item item;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Checked again for each item, because a block that just ran may have suspended
                // the queue or run the main loop and emptied the list.
                if (suspendCount > 0 || pending.empty()) return;
                item = std::move(pending.front());
                pending.pop_front();
            }
            // A running main block is not outstanding work for the main thread itself: a block
            // that waits (a group, runUntil) may still let a fast-forwarding clock jump.
            count(q, -1);
            if (item.waiter) {
                run(q, *item.waiter->block);
                // The waiter is on the blocked caller's stack, so it must not be touched after
                // this signal.
                item.waiter->signalDone();
            } else {
                run(q, item.block);
                item.block = nullptr;
            }
        }
    }

    // Under the lock: the blocks of a concurrent queue that may start now.
    std::vector<Item> takeLaunchable() {
        std::vector<Item> out;
        // Given pending A, B, barrier C and D with nothing running, the first call returns A and
        // B. C is held until both finish, then starts alone, and D follows once C is done.
        while (suspendCount == 0 && !pending.empty() && !barrierRunning) {
            bool barrier = pending.front().barrier;
            if (barrier && running > 0) break;
            if (barrier) barrierRunning = true;
            // Raised here, under the lock, rather than when the block starts, so a barrier also
            // waits for blocks that are still queued in the pool.
            ++running;
            out.push_back(std::move(pending.front()));
            pending.pop_front();
            if (barrier) break;
        }
        return out;
    }

    // Called without the queue's lock, on items that takeLaunchable() has already counted as
    // running. A waiter is only signalled, because its caller runs the block and then reports
    // through finishConcurrent().
    static void launch(DispatchQueue& q, std::vector<Item> items) {
        for (Item& item : items) {
            if (item.waiter) {
                item.waiter->signalGo();
                continue;
            }
            DispatchRuntime::shared().pool().submit(
                [self = q.shared_from_this(), block = std::move(item.block),
                 barrier = item.barrier]() mutable {
                    run(*self, block);
                    block = nullptr;
                    self->impl_->finishConcurrent(*self, barrier);
                });
        }
    }

    // Ends both pool blocks and synchronous callers. Lowering `running` or clearing the barrier
    // may unblock the head of the list, so each finish looks for more work to launch.
    void finishConcurrent(DispatchQueue& q, bool barrier) {
        count(q, -1);
        std::unique_lock<std::mutex> lock(mutex);
        --running;
        if (barrier) barrierRunning = false;
        std::vector<Item> ready = takeLaunchable();
        lock.unlock();
        launch(q, std::move(ready));
    }
};

DispatchQueue::DispatchQueue(std::string label, QoS qos, Kind kind)
    : label_(std::move(label)), qos_(qos), kind_(kind), impl_(std::make_unique<Impl>()) {}

DispatchQueue::~DispatchQueue() = default;

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(std::string label, QoS qos) {
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(label), qos, Kind::Serial));
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeConcurrent(std::string label, QoS qos) {
    return std::shared_ptr<DispatchQueue>(
        new DispatchQueue(std::move(label), qos, Kind::Concurrent));
}

const std::shared_ptr<DispatchQueue>& DispatchQueue::main() {
    // Never released: the main loop's source and worker threads may reach it until exit.
    static const std::shared_ptr<DispatchQueue>* queue = [] {
        // A worker that happens to touch the main queue first must not become the main thread.
        if (onMainThread()) claimMainThread();
        auto* q = new std::shared_ptr<DispatchQueue>(
            new DispatchQueue("main", QoS::UserInteractive, Kind::Main));
        DispatchQueue* raw = q->get();
        MainContext::attachQueueSource([raw] { return raw->impl_->mainHasWork(); },
                                       [raw] { raw->impl_->drainMain(*raw); });
        return q;
    }();
    return *queue;
}

const std::shared_ptr<DispatchQueue>& DispatchQueue::global(QoS qos) {
    static const std::vector<std::shared_ptr<DispatchQueue>>* queues = [] {
        auto* all = new std::vector<std::shared_ptr<DispatchQueue>>();
        // The order must match the numeric values of QoS, because the lookup below uses the value
        // as an index.
        for (QoS q : {QoS::UserInteractive, QoS::UserInitiated, QoS::Default, QoS::Utility,
                      QoS::Background, QoS::Unspecified}) {
            auto queue = std::shared_ptr<DispatchQueue>(
                new DispatchQueue(std::string("global.") + toString(q), q, Kind::Concurrent));
            queue->impl_->global = true;
            all->push_back(std::move(queue));
        }
        return all;
    }();
    return (*queues)[static_cast<size_t>(qos)];
}

// Outside any block, the main thread still reports the main queue, while other threads get null.
DispatchQueue* DispatchQueue::current() {
    if (DispatchQueue* q = DispatchRuntime::innermost()) return q;
    return onMainThread() ? main().get() : nullptr;
}

bool DispatchQueue::isMainThread() { return onMainThread(); }

void DispatchQueue::async(Block block) { impl_->enqueue(*this, Item{std::move(block), nullptr, false}); }

void DispatchQueue::sync(const Block& block) {
    if (kind_ == Kind::Main) {
        // Running inline avoids waiting for the main loop, which could not progress while this
        // thread is blocked. The block therefore overtakes those already queued.
        if (onMainThread()) {
            Impl::run(*this, block);
            return;
        }
        SyncWaiter waiter;
        waiter.block = &block;
        impl_->enqueue(*this, Item{nullptr, &waiter, false});
        waiter.awaitDone();
        return;
    }
    if (DispatchRuntime::isRunning(this)) {
        // A concurrent queue lets a block of its own run beside the caller; a serial one cannot.
        if (kind_ != Kind::Concurrent) abortDeadlock(label_);
        // Needs no new slot: the enclosing block of this queue already keeps `running` above zero,
        // so no barrier can start meanwhile.
        Impl::run(*this, block);
        return;
    }
    if (kind_ == Kind::Serial) {
        {
            std::unique_lock<std::mutex> lock(impl_->mutex);
            // An idle queue is claimed directly, without a trip through the pool. Pending items
            // rule this out, since the caller would otherwise overtake them.
            if (!impl_->draining && impl_->suspendCount == 0 && impl_->pending.empty()) {
                impl_->draining = true;
                Impl::count(*this, 1);
            } else {
                // enqueue() takes the same mutex. If the queue falls idle in this gap, enqueue()
                // starts a drain, which then hands the queue over.
                lock.unlock();
                SyncWaiter waiter;
                impl_->enqueue(*this, Item{nullptr, &waiter, false});
                waiter.awaitGo();
            }
        }
        Impl::run(*this, block);
        // Balances the count made above on the direct path, or the one made by enqueue() or
        // resume() on the waiting path.
        Impl::count(*this, -1);
        impl_->releaseSerial(*this);
        return;
    }
    SyncWaiter waiter;
    impl_->enqueue(*this, Item{nullptr, &waiter, false});
    // When nothing holds the queue back, enqueue() has already signalled this waiter on the
    // calling thread, and the wait returns at once.
    waiter.awaitGo();
    Impl::run(*this, block);
    impl_->finishConcurrent(*this, false);
}

void DispatchQueue::after(TimeInterval seconds, Block block) {
    // A negative delay counts as zero: at monotonic time 1000, a delay of -2 gives a deadline of
    // 1000, not 998.
    TimeInterval deadline = Clock::current().monotonic() + std::max<TimeInterval>(0, seconds);
    DeadlineScheduler::shared().schedule(deadline, shared_from_this(), std::move(block));
}

void DispatchQueue::asyncBarrier(Block block) {
    // Serial and main queues already run one block at a time, and the global queues ignore
    // barriers, so there the block is queued as an ordinary one.
    bool barrier = kind_ == Kind::Concurrent && !impl_->global;
    impl_->enqueue(*this, Item{std::move(block), nullptr, barrier});
}

void DispatchQueue::syncBarrier(const Block& block) {
    if (kind_ != Kind::Concurrent || impl_->global) {
        sync(block);
        return;
    }
    // The barrier would wait for the caller's own block to finish, which cannot happen while the
    // caller waits here.
    if (DispatchRuntime::isRunning(this)) abortDeadlock(label_);
    SyncWaiter waiter;
    impl_->enqueue(*this, Item{nullptr, &waiter, true});
    waiter.awaitGo();
    Impl::run(*this, block);
    impl_->finishConcurrent(*this, true);
}

void DispatchQueue::suspend() {
    if (impl_->global) return;  // the shared global queues cannot be suspended
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Only the first of nested suspensions changes the count. Three pending blocks lower it by 3,
    // and the last resume() adds back whatever is pending by then. Blocks that have already
    // started carry on and stay counted.
    if (impl_->suspendCount++ == 0) Impl::count(*this, -static_cast<long>(impl_->pending.size()));
}

void DispatchQueue::resume() {
    if (impl_->global) return;
    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (impl_->suspendCount == 0) {
        std::fprintf(stderr, "DispatchQueue::resume: queue \"%s\" is not suspended\n",
                     label_.c_str());
        std::fflush(stderr);
        std::abort();
    }
    if (--impl_->suspendCount > 0) return;
    Impl::count(*this, static_cast<long>(impl_->pending.size()));
    if (impl_->pending.empty()) return;
    switch (kind_) {
        case Kind::Main:
            lock.unlock();
            MainContext::wakeup();
            break;
        case Kind::Serial:
            // A block that was running when the queue was suspended may still own it; its owner
            // will find the pending items, and a second drain would break serial order.
            if (impl_->draining) return;
            impl_->draining = true;
            lock.unlock();
            Impl::submitDrain(*this);
            break;
        case Kind::Concurrent: {
            std::vector<Item> ready = impl_->takeLaunchable();
            lock.unlock();
            Impl::launch(*this, std::move(ready));
            break;
        }
    }
}

bool DispatchQueue::allIdle() { return DispatchRuntime::shared().allIdle(); }

bool DispatchQueue::waitForWorkersIdle(TimeInterval realTimeout) {
    return DispatchRuntime::shared().waitForWorkersIdle(realTimeout);
}

void runOnMainThread(std::function<void()> block) {
    // On the main thread the block runs before this returns, ahead of anything queued there; from
    // other threads it is only queued.
    if (onMainThread()) {
        block();
    } else {
        DispatchQueue::main()->async(std::move(block));
    }
}

}  // namespace platform
