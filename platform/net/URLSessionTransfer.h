#pragma once
// One task's exchange: the requests of its hops (redirects), each one curl easy handle on the
// network thread, and the hand-over of its events to the session's delegate queue. Internal to
// URLSession.
//
// Contract: every member below is touched on the network thread only, except start(), cancel()
// and stateChanged(), which post to it, the configuration, which is never changed, and the
// delivery counters, which are atomic. start() prepares the first hop's handle on the caller's
// thread (prepareHop() touches no member), so that the network thread only adds it.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/HTTPResponseHeadParser.h"
#include "platform/net/NetworkThread.h"
#include "platform/net/URLSession.h"

namespace platform {

class URLSessionTransfer final : public NetworkThread::Transfer,
                                 public std::enable_shared_from_this<URLSessionTransfer> {
public:
    URLSessionTransfer(std::shared_ptr<URLSession> session, URLSession::DataCompletion completion,
                       bool sessionInvalidated);
    ~URLSessionTransfer() override;

    void start(std::shared_ptr<URLSessionDataTask> task);
    void cancel(std::shared_ptr<URLSessionDataTask> task);
    // The task was suspended or resumed: the transfer follows its state.
    void stateChanged(std::shared_ptr<URLSessionDataTask> task);

    void transferDone(int curlCode) override;
    void tick(double monotonicNow) override;
    double nextTick() const override;

    // curl callbacks.
    size_t onHeader(const char* data, size_t size);
    size_t onWrite(const char* data, size_t size);
    void onProgress(int64_t received, int64_t sent);

private:
    enum class Mode { Headers, RedirectBody, AwaitingDisposition, Body };

    // A hop ready to go: its request, and the curl handle with every option and header line set,
    // or the error that keeps it from being sent.
    struct PreparedHop {
        URLRequest request;
        void* easy = nullptr;
        void* headerList = nullptr;
        std::optional<Error> error;
    };
    // Any thread; reads only the configuration, and the addresses of this transfer.
    PreparedHop prepareHop(URLRequest request);
    static void discardHop(PreparedHop& hop);
    void beginHop(PreparedHop hop);
    void headersComplete();
    void followRedirect(URLRequest next);
    void finalResponse();
    void onDisposition(URLSessionResponseDisposition disposition);
    void appendToBody(const char* data, size_t size);
    void deliverChunk(std::vector<uint8_t> chunk);
    void chunkDelivered(size_t size);
    void followTaskState();
    // Receiving pauses while the delegate has not answered the response, while too much waits
    // undelivered on the delegate queue, or while the task is suspended, and continues once
    // none of these holds.
    void pauseReceiving();
    void continueReceivingUnlessPaused();
    bool exceedsBodyLimit(int64_t length) const;
    Error bodyLimitError() const;
    void finish(std::optional<Error> error);
    void releaseEasy();
    std::string failingURL() const;
    std::optional<Error> errorForCurlCode(int code) const;
    std::optional<URLRequest> redirectRequest() const;

    std::shared_ptr<URLSession> session_;
    const std::shared_ptr<const URLSessionConfiguration> configuration_;
    URLSession::DataCompletion completion_;
    std::shared_ptr<URLSessionDataTask> task_;
    bool sessionInvalidated_;

    void* easy_ = nullptr;
    void* headerList_ = nullptr;
    char errorBuffer_[256] = {};
    URLRequest request_;
    int redirects_ = 0;
    bool finished_ = false;

    Mode mode_ = Mode::Headers;
    HTTPResponseHeadParser head_;
    std::shared_ptr<const HTTPURLResponse> response_;
    std::vector<uint8_t> body_;  // the whole body (completion tasks) or a redirect's body
    std::optional<int> pendingDoneCode_;
    bool pausedForDisposition_ = false;
    bool pausedForBackpressure_ = false;
    bool suspended_ = false;
    bool receivePaused_ = false;  // curl's receiving is paused
    bool dataOnNetworkThread_ = false;  // the delegate takes its chunks here, not on its queue
    std::optional<int64_t> bodyLimit_;
    int64_t bodyBytes_ = 0;
    bool bodyLimitExceeded_ = false;

    double idleTimeout_ = 60;
    double resourceDeadline_ = 0;
    double lastActivity_ = 0;
    int64_t lastReceived_ = -1;
    int64_t lastSent_ = -1;

    std::atomic<size_t> undelivered_{0};
};

}  // namespace platform
