/*
 * Makes sessions and their tasks, passes callbacks to the delegate queue and takes a session
 * through invalidation. A task made by a session that can still be invalidated stays in liveTasks_
 * until taskEnded removes it; once invalidation has begun and the set is empty, the delegate is
 * released and told. The mutex guards the delegate, the set and the two flags, and is let go
 * before tasks are cancelled or blocks delivered.
 */
#include "platform/net/URLSession.h"

#include <atomic>

#include "platform/net/URLSessionTransfer.h"

namespace platform {
namespace {

// The delegate queue a session makes for itself: an operation queue whose operations run on a
// serial dispatch queue. The session hands its events straight to that dispatch queue, skipping
// the operation bookkeeping; operations others add to the queue still run in the same order.
struct OwnQueue {
    std::shared_ptr<OperationQueue> operations;
    std::shared_ptr<DispatchQueue> serial;
};

OwnQueue makeOwnQueue() {
    OwnQueue queue{OperationQueue::make("URLSession.delegate"), DispatchQueue::makeSerial("URLSession.delegate")};
    queue.operations->setMaxConcurrentOperationCount(1);
    queue.operations->setUnderlyingQueue(queue.serial);
    return queue;
}

// Shared by all sessions of the process, so identifiers do not repeat between sessions; the first
// is 1.
std::atomic<uint64_t> nextTaskIdentifier{1};

}  // namespace

const std::shared_ptr<URLSession>& URLSession::shared() {
    // The pointer is allocated and not deleted, so the shared session is not destroyed during
    // static destruction at exit.
    static const std::shared_ptr<URLSession>* session = [] {
        auto queue = makeOwnQueue();
        return new std::shared_ptr<URLSession>(new URLSession(URLSessionConfiguration::defaultConfiguration(),
                                                              nullptr, queue.operations, queue.serial, true));
    }();
    return *session;
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration,
                                             std::shared_ptr<URLSessionDelegate> delegate,
                                             std::shared_ptr<OperationQueue> delegateQueue) {
    // Stays null when the caller gave a queue, which is how deliver chooses between the two.
    std::shared_ptr<DispatchQueue> serialQueue;
    if (!delegateQueue) {
        auto queue = makeOwnQueue();
        delegateQueue = std::move(queue.operations);
        serialQueue = std::move(queue.serial);
    }
    return std::shared_ptr<URLSession>(new URLSession(std::move(configuration), std::move(delegate),
                                                      std::move(delegateQueue), std::move(serialQueue), false));
}

URLSession::URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate,
                       std::shared_ptr<OperationQueue> delegateQueue, std::shared_ptr<DispatchQueue> serialQueue,
                       bool isShared)
    : configuration_(std::make_shared<const URLSessionConfiguration>(std::move(configuration))),
      delegateQueue_(std::move(delegateQueue)),
      serialQueue_(std::move(serialQueue)),
      isShared_(isShared),
      delegate_(std::move(delegate)) {}

URLSession::~URLSession() = default;

std::shared_ptr<URLSessionDelegate> URLSession::delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate_;
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(URLRequest request) {
    return makeTask(std::move(request), nullptr);
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(URLRequest request, DataCompletion completion) {
    return makeTask(std::move(request), std::move(completion));
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(const URL& url, DataCompletion completion) {
    return makeTask(URLRequest(url), std::move(completion));
}

std::shared_ptr<URLSessionDataTask> URLSession::makeTask(URLRequest request, DataCompletion completion) {
    // A request that explicitly asks for this policy looks the same as one left at the default, so
    // it too takes the session's.
    if (request.cachePolicy() == URLRequestCachePolicy::UseProtocolCachePolicy) {
        request.setCachePolicy(configuration_->requestCachePolicy);
    }
    auto task = std::make_shared<URLSessionDataTask>(nextTaskIdentifier++, std::move(request));
    bool invalidated;
    {
        // Reading the flags and inserting under one lock leaves no gap: either invalidate finds
        // this task in the set, or the task is made as already invalidated. The shared session
        // ignores invalidation, so its tasks are not tracked.
        std::lock_guard<std::mutex> lock(mutex_);
        invalidated = invalidating_ || invalidated_;
        if (!invalidated && !isShared_) liveTasks_.insert(task);
    }
    task->transfer_ = std::make_shared<URLSessionTransfer>(shared_from_this(), std::move(completion), invalidated);
    return task;
}

void URLSession::deliver(std::function<void()> block) {
    if (serialQueue_) {
        serialQueue_->async(std::move(block));
    } else {
        delegateQueue_->addOperation(std::move(block));
    }
}

void URLSession::taskEnded(const std::shared_ptr<URLSessionTask>& task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Erasing a task that was not tracked does nothing.
        liveTasks_.erase(task);
    }
    finishInvalidationIfIdle();
}

void URLSession::finishTasksAndInvalidate() { invalidate(false); }

void URLSession::invalidateAndCancel() { invalidate(true); }

void URLSession::invalidate(bool cancelTasks) {
    if (isShared_) return;
    std::vector<std::shared_ptr<URLSessionTask>> tasks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (invalidating_ || invalidated_) return;
        invalidating_ = true;
        // Copied so that cancel runs without the lock; a cancel that led back to taskEnded on this
        // thread would otherwise lock the same non-recursive mutex twice.
        tasks.assign(liveTasks_.begin(), liveTasks_.end());
    }
    for (auto& task : tasks) {
        // A task never resumed would never end on its own.
        if (cancelTasks || !task->hasStarted()) task->cancel();
    }
    // With no live tasks no taskEnded call would follow, so the invalidation has to be completed
    // from here.
    finishInvalidationIfIdle();
}

void URLSession::finishInvalidationIfIdle() {
    std::shared_ptr<URLSessionDelegate> delegate;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Reached from both invalidate and taskEnded, perhaps on several threads; setting
        // invalidated_ under the lock lets one caller through, so the delegate is told once.
        if (!invalidating_ || invalidated_ || !liveTasks_.empty()) return;
        invalidated_ = true;
        // Released here, not by the block: a delegate queue whose operations are cancelled
        // must not keep the delegate alive.
        delegate = std::move(delegate_);
    }
    if (!delegate) return;
    // The block holds the session as well as the delegate, because the caller may drop its last
    // reference before the queue runs it.
    auto self = shared_from_this();
    deliver([self, delegate] { delegate->didBecomeInvalidWithError(*self, std::nullopt); });
}

}  // namespace platform
