/*
 * Keeps a mutex-guarded map from task to transaction and routes the session's events through it:
 * an event looks its transaction up under the lock, then forwards to it with the lock released.
 * The dispatch group mirrors the map, entered when a task is newly inserted and left when its
 * entry is erased, so waiting on the group means waiting for an empty map. A redirect swaps the
 * entry for a successor, while invalidation and destruction complete whatever is left. An event
 * for a task without an entry reaches no transaction, but the session's completion handler, where
 * there is one, is still called.
 */
#include "ads/core/net/GADURLSessionTransactionMonitor.h"

#include <sstream>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADStringWithFormat.h"

namespace {

constexpr int64_t kSessionEndedCode = 7;

}  // namespace

GADURLSessionTransactionMonitor::GADURLSessionTransactionMonitor()
    : completionGroup_(std::make_shared<platform::DispatchGroup>()) {}

// Describes the leftovers from a copy taken under the lock. The lock is released before
// invalidateAllTasksWithError runs, because that locks the same non-recursive mutex again.
GADURLSessionTransactionMonitor::~GADURLSessionTransactionMonitor() {
    Entries left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        left = transactionsByTask_;
    }
    if (left.empty()) return;
    std::ostringstream monitor;
    monitor << "<GADURLSessionTransactionMonitor: " << static_cast<const void*>(this) << ">";
    std::ostringstream tasks;
    tasks << "(";
    for (auto it = left.begin(); it != left.end(); ++it) {
        tasks << (it == left.begin() ? "" : ", ") << "<GADURLSessionTransaction: "
              << static_cast<const void*>(it->second.get()) << ">";
    }
    tasks << ")";
    invalidateAllTasksWithError(GADErrorWithCode(
        kSessionEndedCode,
        GADStringWithFormat("URL session monitor was released before its network tasks were completed.\nMonitor: "
                            "%@\nTasks: %@",
                            monitor.str(), tasks.str())));
}

void GADURLSessionTransactionMonitor::addTransaction(std::shared_ptr<GADURLSessionTransaction> transaction,
                                                     const std::shared_ptr<platform::URLSessionTask>& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A redirect calls this a second time for the same task and takes the else branch: the
    // transaction is replaced without another enter, since removeTask leaves the group once per
    // entry. The map is given a copy, so the argument is still whole for the move.
    auto [entry, added] = transactionsByTask_.try_emplace(task, transaction);
    if (added) {
        completionGroup_->enter();
    } else {
        entry->second = std::move(transaction);
    }
}

void GADURLSessionTransactionMonitor::removeTask(const std::shared_ptr<platform::URLSessionTask>& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The erase count keeps enter and leave balanced: a task that invalidation has already removed
    // gives 0 when its own completion arrives later, and the group is not left twice.
    if (transactionsByTask_.erase(task) > 0) completionGroup_->leave();
}

std::shared_ptr<GADURLSessionTransaction> GADURLSessionTransactionMonitor::transactionForTask(
    const std::shared_ptr<platform::URLSessionTask>& task) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = transactionsByTask_.find(task);
    return entry == transactionsByTask_.end() ? nullptr : entry->second;
}

void GADURLSessionTransactionMonitor::waitForTransactionsWithCompletion(std::function<void()> block) {
    // A redirect keeps its task's entry, so the block does not fire between two hops of a chain.
    completionGroup_->notify(platform::DispatchQueue::global(), std::move(block));
}

void GADURLSessionTransactionMonitor::invalidateAllTasksWithError(const platform::Error& error) {
    Entries entries;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The loop runs over a copy because removeTask locks the mutex and erases from the live
        // map; holding the lock here would deadlock.
        entries = transactionsByTask_;
    }
    for (const auto& [task, transaction] : entries) {
        transaction->didCompleteWithError(error);
        removeTask(task);
    }
}

void GADURLSessionTransactionMonitor::didBecomeInvalidWithError(platform::URLSession&,
                                                                const std::optional<platform::Error>& error) {
    invalidateAllTasksWithError(error ? *error
                                      : GADErrorWithCode(kSessionEndedCode, "URL session was cancelled by owner."));
}

void GADURLSessionTransactionMonitor::willPerformHTTPRedirection(
    platform::URLSession&, const std::shared_ptr<platform::URLSessionTask>& task,
    const std::shared_ptr<const platform::HTTPURLResponse>& response, const platform::URLRequest& newRequest,
    std::function<void(std::optional<platform::URLRequest>)> completionHandler) {
    if (std::shared_ptr<GADURLSessionTransaction> current = transactionForTask(task)) {
        current->didReceiveResponse(response);
        // The successor is made first because it takes over the completion handler; completing the
        // current transaction then ends this hop without answering the caller. The entry is
        // swapped before willSendRequest, so transactionForTask already returns the successor when
        // its request is announced.
        std::shared_ptr<GADURLSessionTransaction> successor = current->successorWithURLRequest(newRequest);
        current->didCompleteWithError(std::nullopt);
        addTransaction(successor, task);
        successor->willSendRequest();
    }
    completionHandler(newRequest);
}

void GADURLSessionTransactionMonitor::didReceiveResponse(
    platform::URLSession&, const std::shared_ptr<platform::URLSessionDataTask>& task,
    const std::shared_ptr<const platform::HTTPURLResponse>& response,
    std::function<void(platform::URLSessionResponseDisposition)> completionHandler) {
    if (std::shared_ptr<GADURLSessionTransaction> transaction = transactionForTask(task)) {
        transaction->didReceiveResponse(response);
    }
    completionHandler(platform::URLSessionResponseDisposition::Allow);
}

void GADURLSessionTransactionMonitor::didReceiveData(platform::URLSession&,
                                                     const std::shared_ptr<platform::URLSessionDataTask>& task,
                                                     const std::vector<uint8_t>& data) {
    if (std::shared_ptr<GADURLSessionTransaction> transaction = transactionForTask(task)) {
        transaction->didReceiveData(data);
    }
}

void GADURLSessionTransactionMonitor::didCompleteWithError(platform::URLSession&,
                                                           const std::shared_ptr<platform::URLSessionTask>& task,
                                                           const std::optional<platform::Error>& error) {
    if (std::shared_ptr<GADURLSessionTransaction> transaction = transactionForTask(task)) {
        transaction->didCompleteWithError(error);
    }
    // Comes last, so the group is not left before the transaction's didCompleteWithError has
    // returned.
    removeTask(task);
}
