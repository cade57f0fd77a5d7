#pragma once
// A task of a URL session (Foundation's URLSessionTask / URLSessionDataTask). Tasks start
// suspended; resume() starts the exchange. cancel() ends a task that has not completed with the
// cancelled error (-999), exactly once, whether or not it was started. All methods may be called
// from any thread.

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
    void cancel();

protected:
    URLSessionTask(uint64_t identifier, URLRequest request);

private:
    friend class URLSession;
    friend class URLSessionTransfer;

    const uint64_t identifier_;
    const URLRequest originalRequest_;
    std::shared_ptr<URLSessionTransfer> transfer_;
    std::atomic<bool> cancelRequested_{false};

    mutable std::mutex mutex_;
    URLRequest currentRequest_;
    std::shared_ptr<const HTTPURLResponse> response_;
    std::optional<Error> error_;
    URLSessionTaskState state_ = URLSessionTaskState::Suspended;
    int64_t bytesReceived_ = 0;
    std::string description_;
};

class URLSessionDataTask final : public URLSessionTask {
public:
    URLSessionDataTask(uint64_t identifier, URLRequest request) : URLSessionTask(identifier, std::move(request)) {}
};

}  // namespace platform
