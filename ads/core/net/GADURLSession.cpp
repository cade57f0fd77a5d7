/*
 * Sends requests through a platform URL session and builds the requests for it. One serial
 * operation queue carries both the session work and the delegate calls, and the validity flag is
 * touched only there, so sending and invalidating take effect in the order they were queued. Each
 * accepted request becomes a task paired with a transaction, which the task monitor holds from
 * before the task starts.
 */
#include "ads/core/net/GADURLSession.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLSessionTransactionMonitor.h"
#include "ads/core/network/GADNetwork.h"

namespace {

constexpr int64_t kNotInitializedErrorCode = 2;

std::shared_ptr<platform::OperationQueue> makeLockQueue() {
    auto queue = platform::OperationQueue::make("com.zivire.vorov.n.url-session");
    // One operation at a time is what makes the queue serial; the unlocked use of valid_ depends
    // on it.
    queue->setMaxConcurrentOperationCount(1);
    return queue;
}

}  // namespace

std::shared_ptr<GADURLSession> GADURLSession::make() {
    return make(platform::URLSessionConfiguration::defaultConfiguration());
}

std::shared_ptr<GADURLSession> GADURLSession::make(platform::URLSessionConfiguration configuration) {
    return std::shared_ptr<GADURLSession>(new GADURLSession(std::move(configuration)));
}

// Members are initialised in the order of their declaration, so the monitor and the queue must
// stay declared before session_, which is built from both.
GADURLSession::GADURLSession(platform::URLSessionConfiguration configuration)
    : taskMonitor_(std::make_shared<GADURLSessionTransactionMonitor>()),
      lockQueue_(makeLockQueue()),
      session_(platform::URLSession::make(std::move(configuration), taskMonitor_, lockQueue_)) {}

// The operation captures the session and the monitor, not this object, which is gone by the time
// it runs. Queued sends hold a strong reference to the object, so destruction cannot begin while
// one is still waiting.
GADURLSession::~GADURLSession() {
    // The platform session keeps its delegate and queue until it has invalidated, which it does
    // only once its tasks have ended: requests in flight still reach their callers.
    lockQueue_->addOperation([session = session_, monitor = taskMonitor_] {
        monitor->waitForTransactionsWithCompletion([session] { session->finishTasksAndInvalidate(); });
    });
}

void GADURLSession::sendRequest(platform::URLRequest request, std::shared_ptr<GADEventContext> context,
                                int64_t notificationPolicy, GADURLSessionCompletion completionHandler) {
    // Checked on the caller's thread, with the completion called before returning: a caller must
    // not hold a lock that its completion also takes.
    if (!GADEarlyNetworkingAllowed()) {
        GADLogErrorEventWithFormat(
            context, "SDK tried to call %s before being initialized.",
            "-[GADURLSession sendRequest:withContext:notificationPolicy:completionHandler:]");
        if (completionHandler) {
            completionHandler(nullptr, std::nullopt,
                              GADErrorWithCode(kNotInitializedErrorCode,
                                               "SDK tried to perform a networking task before being initialized."));
        }
        return;
    }
    // The strong reference keeps the object alive until the operation has run. It needs an object
    // owned by a shared_ptr, which make() provides.
    auto self = std::static_pointer_cast<GADURLSession>(shared_from_this());
    lockQueue_->addOperation([self, request = std::move(request), context = std::move(context), notificationPolicy,
                              completionHandler = std::move(completionHandler)]() mutable {
        if (!self->valid_) {
            if (completionHandler) {
                // Handing the completion to the global queue keeps the caller's code off the
                // serial queue.
                platform::DispatchQueue::global()->async([completionHandler = std::move(completionHandler)] {
                    completionHandler(nullptr, std::nullopt,
                                      GADErrorWithCode(kGADURLSessionInvalidErrorCode,
                                                       "Request cannot be sent because the URL session is not valid."));
                });
            }
            return;
        }
        // The task must be made first, because the request is moved into the transaction below.
        std::shared_ptr<platform::URLSessionDataTask> task = self->session_->dataTask(request);
        task->setMaximumBodyLength(kGADMaximumResponseBodyBytes);
        auto transaction = GADURLSessionTransaction::make(std::move(request), std::move(context), notificationPolicy,
                                                          std::move(completionHandler));
        // Registration and the will-send notice come before resume, so the monitor knows the
        // transaction, and observers have been told of the start, before a response can arrive.
        self->taskMonitor_->addTransaction(transaction, task);
        transaction->willSendRequest();
        task->resume();
    });
}

void GADURLSession::invalidateAndCancel() {
    auto self = std::static_pointer_cast<GADURLSession>(shared_from_this());
    // Requests queued before this operation already have their tasks and are cancelled with them;
    // those queued after it find valid_ false.
    lockQueue_->addOperation([self] {
        self->session_->invalidateAndCancel();
        self->valid_ = false;
    });
}

std::optional<platform::URLRequest> GADPOSTURLRequest(const std::optional<platform::URL>& url,
                                                      const std::optional<std::vector<uint8_t>>& body,
                                                      const std::optional<platform::HTTPHeaderFields>& headers,
                                                      const std::optional<std::string>& contentType) {
    if (!url) return std::nullopt;
    platform::URLRequest request(*url);
    // Replaces all fields, so it has to come first; the values set below then win over the same
    // fields in headers.
    if (headers) request.setAllHTTPHeaderFields(*headers);
    const std::string userAgent = GADNetwork::sharedInstance()->userAgentString().value_or("");
    if (!userAgent.empty()) request.setValueForHTTPHeaderField(userAgent, "User-Agent");
    // An empty body with a content type is still a POST, with "Content-Length" 0. A body without a
    // content type is not sent.
    if (body && contentType) {
        request.setHTTPMethod("POST");
        request.setHTTPBody(*body);
        request.setValueForHTTPHeaderField(std::to_string(body->size()), "Content-Length");
        request.setValueForHTTPHeaderField(*contentType, "Content-Type");
    }
    return request;
}
