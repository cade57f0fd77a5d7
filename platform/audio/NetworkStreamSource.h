#pragma once
// A stream fetched over HTTP(S) with our URLSession: one delegate session per stream, so that
// the chunks arrive as the server sends them, with the session's back-pressure, and the
// response headers (such as "icy-metaint") before the first byte. The response and the end
// reach the client on the session's delegate queue, the data on the network thread, where it
// is read: the client's streamDidReceiveData must not wait for another thread.

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/audio/StreamSource.h"

namespace platform {

class URLSession;
class URLSessionDataTask;

class NetworkStreamSource : public StreamSource, public std::enable_shared_from_this<NetworkStreamSource> {
public:
    // Seconds without any data before the stream counts as dropped.
    static constexpr double kStallTimeout = 15;

    // nullptr when `url` is not a valid URL.
    static std::shared_ptr<NetworkStreamSource> make(const std::string& url, const StreamRequestHeaders& headers);

    ~NetworkStreamSource() override;

    void start(std::weak_ptr<StreamSourceClient> client) override;
    void cancel() override;
    // Suspend and resume the transfer itself: while suspended nothing is read from the
    // connection, and the stall time-out does not run.
    void suspend() override;
    void resume() override;

private:
    class Delegate;
    NetworkStreamSource() = default;

    std::mutex mutex_;
    std::shared_ptr<URLSession> session_;
    std::shared_ptr<URLSessionDataTask> task_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Delegate> delegate_;
    bool started_ = false;  // guarded by mutex_
};

}  // namespace platform
