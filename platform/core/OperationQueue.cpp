/*
 * Feeds operations to a dispatch queue in the order added, within a concurrency limit and once
 * their dependencies allow. An operation moves from waiting to running when startReady() hands it
 * over, and leaves when its finish() calls back through the hook that addOperation() installed.
 * Whatever may let another one start (an addition, a finish, a readiness change, a new limit, a
 * resume) ends in startReady(). The state sits in a shared Impl behind one mutex, which blocks
 * already handed over keep alive.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/core/DispatchQueue.h"
#include "platform/core/MainThread.h"
#include "platform/core/OperationState.h"
#include "platform/core/RunLoop.h"

namespace platform {

struct OperationQueue::Impl : std::enable_shared_from_this<OperationQueue::Impl> {
    mutable std::mutex mutex;
    std::condition_variable emptied;
    std::string name;
    long maxConcurrent = kDefaultMaxConcurrentOperationCount;
    bool suspended = false;
    bool isMain = false;
    QoS qos = QoS::Default;
    std::shared_ptr<DispatchQueue> underlying;
    std::deque<std::shared_ptr<Operation>> waiting;   // not started, in the order added
    std::vector<std::shared_ptr<Operation>> running;  // started, not finished

    size_t countLocked() const { return waiting.size() + running.size(); }

    std::shared_ptr<DispatchQueue> targetLocked() const {
        if (underlying) return underlying;
        return isMain ? DispatchQueue::main() : DispatchQueue::global(qos);
    }

    // Starts, in the order they were added, the ready operations the concurrency limit allows.
    void startReady() {
        std::vector<std::shared_ptr<Operation>> toStart;
        std::shared_ptr<DispatchQueue> target;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (suspended) return;
            for (auto it = waiting.begin(); it != waiting.end();) {
                // A negative limit means none, and zero starts nothing. With a limit of 2 and one
                // running, the first ready operation makes it two and the next pass stops here.
                if (maxConcurrent >= 0 && running.size() >= static_cast<size_t>(maxConcurrent)) break;
                // This takes operation mutexes while the queue's is held, so nothing may lock the
                // queue while holding an operation's mutex. An operation that is not ready is
                // stepped over and does not hold up those behind it.
                if ((*it)->isReady()) {
                    // Counted as running before it really starts, so another thread in
                    // startReady() can neither pick it again nor use its slot.
                    running.push_back(*it);
                    toStart.push_back(*it);
                    it = waiting.erase(it);
                } else {
                    ++it;
                }
            }
            target = targetLocked();
        }
        // The running block holds the queue, so queued operations go on after the last
        // reference to the queue is dropped.
        for (auto& op : toStart) {
            target->async([self = shared_from_this(), op] { op->start(); });
        }
    }

    // The pointer is only compared, never followed. finish() holds its own reference, so erasing
    // the entry here does not destroy the operation under the lock.
    void operationFinished(Operation* op) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto matches = [op](const std::shared_ptr<Operation>& o) { return o.get() == op; };
            auto r = std::find_if(running.begin(), running.end(), matches);
            if (r != running.end()) {
                running.erase(r);
            } else {
                // An operation that finished without being started by this queue is still among
                // the waiting ones.
                auto w = std::find_if(waiting.begin(), waiting.end(), matches);
                if (w != waiting.end()) waiting.erase(w);
            }
            if (countLocked() == 0) emptied.notify_all();
        }
        startReady();
    }

    bool isEmpty() const {
        std::lock_guard<std::mutex> lock(mutex);
        return countLocked() == 0;
    }
};

OperationQueue::OperationQueue(std::string name) : impl_(std::make_shared<Impl>()) {
    impl_->name = std::move(name);
}

OperationQueue::~OperationQueue() = default;

std::shared_ptr<OperationQueue> OperationQueue::make(std::string name) {
    return std::shared_ptr<OperationQueue>(new OperationQueue(std::move(name)));
}

const std::shared_ptr<OperationQueue>& OperationQueue::mainQueue() {
    // The pointer is never deleted, so the main queue outlives static destruction at exit.
    static const std::shared_ptr<OperationQueue>* queue = [] {
        auto* q = new std::shared_ptr<OperationQueue>(new OperationQueue("main"));
        (*q)->impl_->isMain = true;
        (*q)->impl_->maxConcurrent = 1;
        return q;
    }();
    return *queue;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> op) {
    if (!op) return;
    auto& state = *op->state_;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.enqueued || state.started || state.finished) {
            std::fprintf(stderr,
                         "OperationQueue::addOperation: the operation is already in a queue, "
                         "executing or finished\n");
            std::fflush(stderr);
            std::abort();
        }
        state.enqueued = true;
        // The queue holds the operation and the operation holds these hooks, so a strong pointer
        // here would form a cycle.
        std::weak_ptr<Impl> weak = impl_;
        state.readinessChanged = [weak] {
            if (auto impl = weak.lock()) impl->startReady();
        };
        // Raw for the same reason: an operation owning itself through its hook would stay alive
        // until it finished.
        state.finishedHook = [weak, raw = op.get()] {
            if (auto impl = weak.lock()) impl->operationFinished(raw);
        };
    }
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->waiting.push_back(std::move(op));
    }
    // Also covers a dependency that finished before the push, when the hook's own startReady()
    // could not yet find the operation.
    impl_->startReady();
}

void OperationQueue::addOperation(std::function<void()> block) {
    addOperation(BlockOperation::make(std::move(block)));
}

void OperationQueue::cancelAllOperations() {
    std::vector<std::shared_ptr<Operation>> all;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        all.assign(impl_->waiting.begin(), impl_->waiting.end());
        all.insert(all.end(), impl_->running.begin(), impl_->running.end());
    }
    // Done without the lock, because cancel() can call back into startReady(), which takes it.
    // Cancelled waiting operations count as ready and leave through start() and finish(), so a
    // suspended queue keeps them until it resumes.
    for (auto& op : all) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    if (onMainThread()) {
        // Keeps the main loop turning, so operations on the main queue can finish.
        RunLoop::main().runUntil([impl = impl_] { return impl->isEmpty(); }, -1);
        return;
    }
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->emptied.wait(lock, [this] { return impl_->countLocked() == 0; });
}

size_t OperationQueue::operationCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->countLocked();
}

void OperationQueue::setMaxConcurrentOperationCount(long count) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->isMain) return;  // the main queue runs one operation at a time
        // A lower limit stops nothing that is running: with four running and a new limit of 2, the
        // next one starts when only one is left.
        impl_->maxConcurrent = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
    }
    impl_->startReady();
}

long OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->maxConcurrent;
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Operations already handed to the dispatch queue still run; suspending only keeps
        // startReady() from handing over more.
        impl_->suspended = suspended;
    }
    if (!suspended) impl_->startReady();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->suspended;
}

void OperationQueue::setUnderlyingQueue(std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->isMain) return;  // the main operation queue always runs on the main queue
    // Applies to operations handed over from now on; null goes back to the global queue of the
    // current quality of service.
    impl_->underlying = std::move(queue);
}

std::shared_ptr<DispatchQueue> OperationQueue::underlyingQueue() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->isMain ? DispatchQueue::main() : impl_->underlying;
}

void OperationQueue::setQualityOfService(QoS qos) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Has an effect only while no underlying queue is set, and none on the main queue.
    impl_->qos = qos;
}

// Needs no lock, as the name is written only in the constructor.
const std::string& OperationQueue::name() const { return impl_->name; }

}  // namespace platform
