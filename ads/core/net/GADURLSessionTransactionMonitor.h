#pragma once
// The delegate of the SDK's URL sessions: pairs every task with its transaction, forwards the
// session's events to it, turns each followed redirect into a successor transaction, and ends
// the transactions that can no longer complete (the session invalidated, or the monitor
// released with tasks left), so that every caller is answered.
//
// Threading: the delegate calls come on the session's delegate queue; the other methods may be
// called from any thread.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "ads/core/net/GADURLSessionTransaction.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/URLSessionDelegate.h"
#include "platform/net/URLSessionTask.h"

class GADURLSessionTransactionMonitor : public platform::URLSessionDelegate {
public:
    GADURLSessionTransactionMonitor();
    ~GADURLSessionTransactionMonitor() override;

    void addTransaction(std::shared_ptr<GADURLSessionTransaction> transaction,
                        const std::shared_ptr<platform::URLSessionTask>& task);
    void removeTask(const std::shared_ptr<platform::URLSessionTask>& task);
    std::shared_ptr<GADURLSessionTransaction> transactionForTask(const std::shared_ptr<platform::URLSessionTask>& task) const;
    // Runs the block on the default global queue once every added task has been removed.
    void waitForTransactionsWithCompletion(std::function<void()> block);
    // Completes and removes every live transaction with the error.
    void invalidateAllTasksWithError(const platform::Error& error);

    void didBecomeInvalidWithError(platform::URLSession& session, const std::optional<platform::Error>& error) override;
    void willPerformHTTPRedirection(platform::URLSession& session, const std::shared_ptr<platform::URLSessionTask>& task,
                                    const std::shared_ptr<const platform::HTTPURLResponse>& response,
                                    const platform::URLRequest& newRequest,
                                    std::function<void(std::optional<platform::URLRequest>)> completionHandler) override;
    void didReceiveResponse(platform::URLSession& session, const std::shared_ptr<platform::URLSessionDataTask>& task,
                            const std::shared_ptr<const platform::HTTPURLResponse>& response,
                            std::function<void(platform::URLSessionResponseDisposition)> completionHandler) override;
    void didReceiveData(platform::URLSession& session, const std::shared_ptr<platform::URLSessionDataTask>& task,
                        const std::vector<uint8_t>& data) override;
    void didCompleteWithError(platform::URLSession& session, const std::shared_ptr<platform::URLSessionTask>& task,
                              const std::optional<platform::Error>& error) override;

private:
    using Entries = std::map<std::shared_ptr<platform::URLSessionTask>, std::shared_ptr<GADURLSessionTransaction>>;
    mutable std::mutex mutex_;
    Entries transactionsByTask_;
    const std::shared_ptr<platform::DispatchGroup> completionGroup_;
};
