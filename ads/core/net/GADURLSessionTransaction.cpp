/*
 * Records one request from its start to its end, tells observers about each stage through
 * notifications, and hands the result to the caller's completion. The calls are expected in the
 * order will-send, response, data, completion. The response, body, counters, error and handler
 * live on a private serial queue: arriving parts are queued without waiting, while completion and
 * the getters wait for their turn and so see all that was queued before. The notification policy
 * decides whether body bytes are kept for the caller, only counted and digested, or ignored.
 */
#include "ads/core/net/GADURLSessionTransaction.h"

#include <exception>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "platform/util/Digest.h"

namespace {

constexpr const char* kLockQueueLabel = "com.zivire.vorov.n.url-session-transaction";

// Called from outside the transaction's queue, so an observer may use the getters, which wait on
// that queue, without a deadlock.
void post(const char* name, const std::shared_ptr<platform::Object>& transaction) {
    GADNotificationCenter::sharedInstance()->postNotificationName(name, transaction);
}

}  // namespace

std::shared_ptr<GADURLSessionTransaction> GADURLSessionTransaction::make(
    platform::URLRequest request, std::shared_ptr<GADEventContext> parentContext, int64_t notificationPolicy,
    GADURLSessionCompletion completionHandler) {
    return std::shared_ptr<GADURLSessionTransaction>(new GADURLSessionTransaction(
        std::move(request), std::move(parentContext), notificationPolicy, std::move(completionHandler)));
}

std::shared_ptr<GADURLSessionTransaction> GADURLSessionTransaction::makeFinished(
    platform::URLRequest request, std::shared_ptr<GADEventContext> parentContext,
    std::shared_ptr<const platform::HTTPURLResponse> response, std::optional<std::vector<uint8_t>> body,
    std::optional<platform::Error> error) {
    // The fields are set directly, without the queue, since nobody else holds the new transaction
    // yet. No notification is posted and there is no completion.
    auto transaction = make(std::move(request), std::move(parentContext),
                            GADURLTransactionNotificationPolicyLoggableBody, nullptr);
    transaction->response_ = std::move(response);
    transaction->error_ = std::move(error);
    // Length and digest are taken before the body is moved away. An empty body gets a digest here,
    // unlike in didCompleteWithError.
    if (body) {
        transaction->responseLength_ = static_cast<int64_t>(body->size());
        transaction->responseDigest_ = platform::digest(platform::DigestAlgorithm::MD5, *body);
    }
    transaction->responseBody_ = std::move(body);
    return transaction;
}

GADURLSessionTransaction::GADURLSessionTransaction(platform::URLRequest request,
                                                   std::shared_ptr<GADEventContext> parentContext,
                                                   int64_t notificationPolicy, GADURLSessionCompletion completionHandler)
    : lockQueue_(GADCreateDispatchQueue(kLockQueueLabel, GADQueueAttribute::Serial, GADQualityOfService::Default)),
      request_(std::move(request)),
      parentContext_(parentContext),
      context_(GADEventContext::make(std::move(parentContext), "network_request")),
      notificationPolicy_(notificationPolicy),
      completionHandler_(std::move(completionHandler)) {}

// Passes the caller's completion on to a new transaction, so only one of the two can call it. This
// one can still complete and post its notifications, but no longer reaches the caller.
std::shared_ptr<GADURLSessionTransaction> GADURLSessionTransaction::successorWithURLRequest(
    platform::URLRequest request) {
    GADURLSessionCompletion completion;
    // A moved-from handler is not certain to be empty, so it is cleared explicitly;
    // hasCompletionHandler depends on that.
    lockQueue_->sync([&] { completion = std::move(completionHandler_); completionHandler_ = nullptr; });
    // The successor gets the original parent context, so its own context becomes a sibling of this
    // one's, not a child.
    return make(std::move(request), parentContext_, notificationPolicy_, std::move(completion));
}

bool GADURLSessionTransaction::keepsBody() const {
    return notificationPolicy_ == GADURLTransactionNotificationPolicyBody ||
           notificationPolicy_ == GADURLTransactionNotificationPolicyLoggableBody;
}

// Covers the policies that need length and digest; the summary policy gets both without exposing a
// body.
bool GADURLSessionTransaction::countsBody() const {
    return keepsBody() || notificationPolicy_ == GADURLTransactionNotificationPolicySummary;
}

void GADURLSessionTransaction::willSendRequest() { post(kGADURLTransactionRequestWillNotification, shared_from_this()); }

void GADURLSessionTransaction::didReceiveResponse(std::shared_ptr<const platform::HTTPURLResponse> response) {
    auto self = std::static_pointer_cast<GADURLSessionTransaction>(shared_from_this());
    lockQueue_->async([self, response = std::move(response)]() mutable {
        self->response_ = std::move(response);
        // A response without data still gives an empty body to those who keep one.
        if (self->keepsBody() && !self->responseBody_) self->responseBody_.emplace();
    });
    // The response may not be stored yet at this point, but an observer that calls response()
    // waits behind the queued store and sees it.
    post(kGADURLTransactionResponseHeaderDidNotification, self);
}

void GADURLSessionTransaction::didReceiveData(std::vector<uint8_t> data) {
    auto self = std::static_pointer_cast<GADURLSessionTransaction>(shared_from_this());
    lockQueue_->async([self, data = std::move(data)] {
        // After a failed append later chunks are dropped, so length and digest cover only what
        // came before the failure.
        if (self->error_) return;
        // Growing the buffer can throw when memory runs out; the exception is turned into an error
        // here instead of leaving the queued block.
        try {
            self->handleReceiveData(data);
        } catch (const std::exception& exception) {
            const std::string text = GADStringWithFormat(
                "GADURLSessionTransaction failed to append data. Error: %@", std::string(exception.what()));
            GADLogErrorEventWithFormat(self->context_, "%@", text);
            self->error_ = GADInternalErrorWithCode(GADInternalErrorGeneral, text);
            // The bytes counted so far still make the digest.
            if (self->responseBody_) self->countedBytes_ = std::move(*self->responseBody_);
            // Without a body the caller cannot take a truncated one for the whole answer.
            self->responseBody_.reset();
        }
    });
}

void GADURLSessionTransaction::appendToBody(std::vector<uint8_t>& body, const std::vector<uint8_t>& data) {
    body.insert(body.end(), data.begin(), data.end());
}

void GADURLSessionTransaction::handleReceiveData(const std::vector<uint8_t>& data) {
    if (keepsBody()) {
        if (!responseBody_) responseBody_.emplace();
        appendToBody(*responseBody_, data);
    } else if (countsBody()) {
        // The bytes are buffered because the digest is computed in one go at the end.
        countedBytes_.insert(countedBytes_.end(), data.begin(), data.end());
    }
    // Added only after the append has succeeded, so a chunk that threw is not counted.
    if (countsBody()) responseLength_ += static_cast<int64_t>(data.size());
}

// Takes a snapshot of the result on the queue, then notifies and calls back outside it.
void GADURLSessionTransaction::didCompleteWithError(const std::optional<platform::Error>& error) {
    bool madeDigest = false;
    GADURLSessionCompletion completion;
    std::shared_ptr<const platform::HTTPURLResponse> response;
    std::optional<std::vector<uint8_t>> body;
    std::optional<platform::Error> reportedError = error;
    // The queue is serial and runs blocks in order, so waiting here lets every chunk queued
    // earlier be appended first. This must not be called from the queue itself, which would
    // deadlock.
    lockQueue_->sync([&] {
        // An error from the session replaces one left by a failed append; without one, the stored
        // error stays.
        if (error) error_ = error;
        // Chunks of 3 and 2 bytes give length 5 and one digest over all 5. With length 0 there is
        // neither a digest nor a data notification.
        if (responseLength_ > 0) {
            responseDigest_ = platform::digest(platform::DigestAlgorithm::MD5,
                                               responseBody_ ? *responseBody_ : countedBytes_);
            madeDigest = true;
        }
        // Taking the handler out means a second completion would find none to call.
        completion = std::move(completionHandler_);
        completionHandler_ = nullptr;
        response = response_;
        body = responseBody_;
        // A failed append is a failure for the caller too, not a success without a body.
        if (!reportedError) reportedError = error_;
    });
    auto self = shared_from_this();
    // Observers hear of the data, then of the end of the request, and only then does the caller's
    // completion run. The handler runs off the transaction's queue, so it may use the getters.
    if (madeDigest) post(kGADURLTransactionResponseDataDidNotification, self);
    post(kGADURLTransactionRequestDidNotification, self);
    if (completion) completion(std::move(response), std::move(body), std::move(reportedError));
}

// False once the transaction has completed or passed its handler to a successor.
bool GADURLSessionTransaction::hasCompletionHandler() const {
    bool has = false;
    lockQueue_->sync([&] { has = static_cast<bool>(completionHandler_); });
    return has;
}

std::shared_ptr<const platform::HTTPURLResponse> GADURLSessionTransaction::response() const {
    std::shared_ptr<const platform::HTTPURLResponse> response;
    lockQueue_->sync([&] { response = response_; });
    return response;
}

// Each call copies the whole body, so a caller that needs it repeatedly should keep the result.
std::optional<std::vector<uint8_t>> GADURLSessionTransaction::responseBody() const {
    std::optional<std::vector<uint8_t>> body;
    lockQueue_->sync([&] { body = responseBody_; });
    return body;
}

// Stays 0 under a policy that does not count the body, even when data has arrived.
int64_t GADURLSessionTransaction::responseLength() const {
    int64_t length = 0;
    lockQueue_->sync([&] { length = responseLength_; });
    return length;
}

// For a transaction that was sent, there is none before completion.
std::optional<std::vector<uint8_t>> GADURLSessionTransaction::responseDigest() const {
    std::optional<std::vector<uint8_t>> digest;
    lockQueue_->sync([&] { digest = responseDigest_; });
    return digest;
}

std::optional<platform::Error> GADURLSessionTransaction::error() const {
    std::optional<platform::Error> error;
    lockQueue_->sync([&] { error = error_; });
    return error;
}
