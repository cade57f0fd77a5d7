#pragma once
// A task of a URL session (Foundation's URLSessionTask / URLSessionDataTask). Tasks start
// suspended; the first resume() starts the exchange. cancel() ends a task that has not completed
// with the cancelled error (-999), exactly once, whether or not it was started. All methods may
// be called from any thread.
//
// suspend() pauses a running task: its transfer stops reading from the connection (the server's
// sending then waits on the network's own flow control), no time-out for a lack of data runs,
// and state() is Suspended. resume() continues it where it stopped: no byte is lost or repeated.
// Data read before the pause may still reach the delegate after suspend() returns. When calls
// race on several threads, the transfer follows the state the last of them left. suspend() on a
// task that is not running does nothing; a suspended task can be cancelled.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

namespace platform {

class URLSessionTransfer;

enum class URLSessionTaskState { Running = 0, Suspended = 1, Canceling = 2, Completed = 3 };

class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
public:
    virtual ~URLSessionTask();

    uint64_t taskIdentifier() const { return identifier_; }
    const URLRequest& originalRequest() const { return originalRequest_; }
    // The request of the current hop (after redirects).
    URLRequest currentRequest() const;
    std::shared_ptr<const HTTPURLResponse> response() const;
    std::optional<Error> error() const;
    URLSessionTaskState state() const;
    int64_t countOfBytesReceived() const;
    // The response's Content-Length, -1 when unknown or before the response.
    int64_t countOfBytesExpectedToReceive() const;
    std::string taskDescription() const;
    void setTaskDescription(std::string description);

    void resume();
    void suspend();
    void cancel();

    // The most body bytes the task accepts; nullopt (the default) for no limit. Set it before
    // resume(). A final response whose Content-Length announces more, or a body that grows past
    // it, ends the transfer at once: the task completes with URLErrorDataLengthExceedsMaximum
    // (-1103, "resource exceeds maximum size") and no data; a delegate may have received the
    // chunks within the limit. The bodies of redirect responses that are followed do not count.
    std::optional<int64_t> maximumBodyLength() const;
    void setMaximumBodyLength(std::optional<int64_t> bytes);

protected:
    URLSessionTask(uint64_t identifier, URLRequest request);

private:
    friend class URLSession;
    friend class URLSessionTransfer;

    // Whether resume() has ever started the exchange.
    bool hasStarted() const;

    const uint64_t identifier_;
    const URLRequest originalRequest_;
    std::shared_ptr<URLSessionTransfer> transfer_;
    std::atomic<bool> cancelRequested_{false};

    mutable std::mutex mutex_;
    URLRequest currentRequest_;
    std::shared_ptr<const HTTPURLResponse> response_;
    std::optional<Error> error_;
    URLSessionTaskState state_ = URLSessionTaskState::Suspended;
    bool started_ = false;
    std::optional<int64_t> maximumBodyLength_;
    int64_t bytesReceived_ = 0;
    std::string description_;
};

class URLSessionDataTask final : public URLSessionTask {
public:
    URLSessionDataTask(uint64_t identifier, URLRequest request) : URLSessionTask(identifier, std::move(request)) {}
};

}  // namespace platform
