#pragma once
// The SDK's one way of sending an HTTP request: a platform URL session whose delegate pairs
// each task with a transaction (GADURLSessionTransaction.h). It refuses traffic before the SDK
// may use the network, answers with an error once invalidated instead of sending, and bounds
// every body (kGADMaximumResponseBodyBytes).
//
// Threading: callers may send from any thread. All session work and every delegate call run on
// the session's serial operation queue, and so do completions, except: before networking is
// allowed the completion runs on the caller's thread before sendRequest returns, and after
// invalidation it runs on the default global queue. A session destroyed while requests are in
// flight lets them complete normally.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/net/GADURLSessionTransaction.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionConfiguration.h"

class GADEventContext;
class GADURLSessionTransactionMonitor;

inline constexpr int64_t kGADURLSessionInvalidErrorCode = 11;

// The largest body the SDK takes in over a session (ad answers with their creatives, the SDK's
// own pages and scripts, images, ping answers): an ad answer is kilobytes, and a server that
// sends more is broken or hostile. The transfer stops at the limit (at once when the announced
// length exceeds it) and fails with the URL error -1103, whose reason names the limit.
inline constexpr int64_t kGADMaximumResponseBodyBytes = 8 << 20;

class GADURLSession : public platform::Object {
public:
    static std::shared_ptr<GADURLSession> make();
    static std::shared_ptr<GADURLSession> make(platform::URLSessionConfiguration configuration);
    ~GADURLSession() override;

    void sendRequest(platform::URLRequest request, std::shared_ptr<GADEventContext> context,
                     int64_t notificationPolicy, GADURLSessionCompletion completionHandler);
    // Cancels every task and invalidates the session; later requests answer error 11.
    void invalidateAndCancel();

    const std::shared_ptr<GADURLSessionTransactionMonitor>& taskMonitor() const { return taskMonitor_; }

private:
    explicit GADURLSession(platform::URLSessionConfiguration configuration);

    const std::shared_ptr<GADURLSessionTransactionMonitor> taskMonitor_;
    const std::shared_ptr<platform::OperationQueue> lockQueue_;
    const std::shared_ptr<platform::URLSession> session_;
    // Lock queue only.
    bool valid_ = true;
};

// A request for the URL with the SDK's "User-Agent" (when there is one). With a body and a
// content type it is a POST of that body with "Content-Length" and "Content-Type"; otherwise a
// GET without body. `headers`, when given, replace all header fields first. None without a URL.
std::optional<platform::URLRequest> GADPOSTURLRequest(const std::optional<platform::URL>& url,
                                                      const std::optional<std::vector<uint8_t>>& body,
                                                      const std::optional<platform::HTTPHeaderFields>& headers,
                                                      const std::optional<std::string>& contentType);
