#pragma once
// One HTTP exchange of the SDK: the request, an event context of its own, and what comes back
// (response, body when asked for, the body's length and MD5 digest, error). Each stage is
// announced on the SDK's bus with the transaction as object; the caller's completion runs once.
//
// Threading: the stage calls may come from any thread; the collected state is guarded by the
// transaction's serial lock queue. Notifications are posted on the calling thread, except the
// completion pair, posted by the thread that completes. A redirect hands the completion to the
// successor, so a chain of redirects reaches the caller once, from its last transaction.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

inline constexpr const char* kGADURLTransactionRequestWillNotification = "com.zivire.url-transaction.request.will";
inline constexpr const char* kGADURLTransactionResponseHeaderDidNotification =
    "com.zivire.url-transaction.response-header.did";
inline constexpr const char* kGADURLTransactionResponseDataDidNotification =
    "com.zivire.url-transaction.response-data.did";
inline constexpr const char* kGADURLTransactionRequestDidNotification = "com.zivire.url-transaction.request.did";

using GADURLSessionCompletion =
    std::function<void(std::shared_ptr<const platform::HTTPURLResponse> response,
                       std::optional<std::vector<uint8_t>> body, std::optional<platform::Error> error)>;

// What is observed of the body: nothing (pings), its length and digest, or the body as well
// (2 for callers that need it, 3 when tools may also show it). Other values act as none.
enum GADURLTransactionNotificationPolicy : int64_t {
    GADURLTransactionNotificationPolicyNone = 0,
    GADURLTransactionNotificationPolicySummary = 1,
    GADURLTransactionNotificationPolicyBody = 2,
    GADURLTransactionNotificationPolicyLoggableBody = 3,
};

// Its context is a "network_request" child of the caller's, so observers that follow one ad's
// context tree (the safe-browsing report, the event console logger) can tell whose exchange it is.
class GADURLSessionTransaction : public platform::Object, public GADEventContextSource {
public:
    static std::shared_ptr<GADURLSessionTransaction> make(platform::URLRequest request,
                                                          std::shared_ptr<GADEventContext> parentContext,
                                                          int64_t notificationPolicy,
                                                          GADURLSessionCompletion completionHandler);
    // An exchange that has already happened: policy 3, no completion.
    static std::shared_ptr<GADURLSessionTransaction> makeFinished(
        platform::URLRequest request, std::shared_ptr<GADEventContext> parentContext,
        std::shared_ptr<const platform::HTTPURLResponse> response, std::optional<std::vector<uint8_t>> body,
        std::optional<platform::Error> error);

    // The transaction of a redirect's request; this one's completion moves to it.
    std::shared_ptr<GADURLSessionTransaction> successorWithURLRequest(platform::URLRequest request);

    void willSendRequest();
    void didReceiveResponse(std::shared_ptr<const platform::HTTPURLResponse> response);
    void didReceiveData(std::vector<uint8_t> data);
    void didCompleteWithError(const std::optional<platform::Error>& error);

    const platform::URLRequest& request() const { return request_; }
    std::shared_ptr<GADEventContext> context() const override { return context_; }
    int64_t notificationPolicy() const { return notificationPolicy_; }
    bool hasCompletionHandler() const;
    std::shared_ptr<const platform::HTTPURLResponse> response() const;
    std::optional<std::vector<uint8_t>> responseBody() const;
    int64_t responseLength() const;
    std::optional<std::vector<uint8_t>> responseDigest() const;
    std::optional<platform::Error> error() const;

protected:
    GADURLSessionTransaction(platform::URLRequest request, std::shared_ptr<GADEventContext> parentContext,
                             int64_t notificationPolicy, GADURLSessionCompletion completionHandler);
    // Appends a received chunk to the kept body; may throw (memory), which ends the body.
    virtual void appendToBody(std::vector<uint8_t>& body, const std::vector<uint8_t>& data);

private:
    bool keepsBody() const;
    bool countsBody() const;
    // Lock queue only.
    void handleReceiveData(const std::vector<uint8_t>& data);

    const std::shared_ptr<platform::DispatchQueue> lockQueue_;
    const platform::URLRequest request_;
    const std::shared_ptr<GADEventContext> parentContext_;
    const std::shared_ptr<GADEventContext> context_;
    const int64_t notificationPolicy_;
    // Lock queue only.
    GADURLSessionCompletion completionHandler_;
    std::shared_ptr<const platform::HTTPURLResponse> response_;
    std::optional<std::vector<uint8_t>> responseBody_;
    // The counted bytes when no body is kept (policy 1, or after a failed append).
    std::vector<uint8_t> countedBytes_;
    int64_t responseLength_ = 0;
    std::optional<std::vector<uint8_t>> responseDigest_;
    std::optional<platform::Error> error_;
};
