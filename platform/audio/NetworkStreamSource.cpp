/*
 * Connects one URLSession data task to a stream client. make() builds the delegate, session and
 * task; start() sets the client and resumes the task, and the delegate then passes on the
 * response, the data and the end. Source and delegate share an atomic cancelled flag, which the
 * delegate checks before it calls the client, while the mutex orders start, suspend, resume and
 * cancel among themselves.
 */
#include "platform/audio/NetworkStreamSource.h"

#include <algorithm>
#include <cctype>

#include "platform/net/URLSession.h"

namespace platform {

// Hands the session's events to the client until the source is cancelled.
class NetworkStreamSource::Delegate : public URLSessionDelegate {
public:
    explicit Delegate(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}

    // Takes no lock: start() calls it before resuming the task, so the client is in place before
    // the first event.
    void setClient(std::weak_ptr<StreamSourceClient> client) { client_ = std::move(client); }

    void didReceiveResponse(URLSession&, const std::shared_ptr<URLSessionDataTask>&,
                            const std::shared_ptr<const HTTPURLResponse>& response,
                            std::function<void(URLSessionResponseDisposition)> completionHandler) override {
        if (auto client = activeClient()) {
            StreamResponse streamResponse;
            streamResponse.statusCode = response->statusCode();
            for (const auto& [name, value] : response->allHeaderFields()) {
                std::string key = name;
                // StreamResponse::header() looks names up in lower case. The unsigned char
                // parameter matters, as std::tolower is undefined for negative values other than
                // EOF.
                std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
                streamResponse.headers[key] = value;
            }
            client->streamDidReceiveResponse(streamResponse);
        }
        // Answered even when no client is left, so the task is not kept waiting for a decision.
        completionHandler(URLSessionResponseDisposition::Allow);
    }

    // The client only hands the bytes on, and paces the stream by suspending it; taking them
    // where they are read spares a thread's wake-up for every chunk of a live stream.
    bool receivesDataOnNetworkThread() const override { return true; }

    void didReceiveData(URLSession&, const std::shared_ptr<URLSessionDataTask>&, const std::vector<uint8_t>& data) override {
        if (auto client = activeClient()) client->streamDidReceiveData(data.data(), data.size());
    }

    void didCompleteWithError(URLSession& session, const std::shared_ptr<URLSessionTask>&,
                              const std::optional<Error>& error) override {
        if (auto client = activeClient()) client->streamDidFinish(error);
        // The session serves this one task, so it has nothing left to do once the task completes.
        session.finishTasksAndInvalidate();
    }

private:
    // The shared pointer it returns keeps the client alive for the length of the call.
    std::shared_ptr<StreamSourceClient> activeClient() const {
        if (*cancelled_) return nullptr;
        return client_.lock();
    }

    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::weak_ptr<StreamSourceClient> client_;
};

std::shared_ptr<NetworkStreamSource> NetworkStreamSource::make(const std::string& url,
                                                               const StreamRequestHeaders& headers) {
    auto parsed = URL::fromString(url);
    if (!parsed) return nullptr;
    URLRequest request(*parsed, URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kStallTimeout);
    for (const auto& [name, value] : headers) request.setValueForHTTPHeaderField(value, name);

    std::shared_ptr<NetworkStreamSource> source(new NetworkStreamSource());
    // Order matters: the delegate needs the flag, the session needs the delegate, and the task
    // comes from the session.
    source->delegate_ = std::make_shared<Delegate>(source->cancelled_);
    source->session_ = URLSession::make(URLSessionConfiguration::defaultConfiguration(), source->delegate_);
    source->task_ = source->session_->dataTask(std::move(request));
    return source;
}

NetworkStreamSource::~NetworkStreamSource() { cancel(); }

void NetworkStreamSource::start(std::weak_ptr<StreamSourceClient> client) {
    std::lock_guard lock(mutex_);
    delegate_->setClient(std::move(client));
    started_ = true;
    task_->resume();
}

void NetworkStreamSource::suspend() {
    std::lock_guard lock(mutex_);
    // Before start() this does nothing, and the request is not remembered.
    if (started_ && !*cancelled_) task_->suspend();
}

// Only a started task: the first resume() of a task would start it.
void NetworkStreamSource::resume() {
    std::lock_guard lock(mutex_);
    if (started_ && !*cancelled_) task_->resume();
}

void NetworkStreamSource::cancel() {
    std::lock_guard lock(mutex_);
    // exchange() gives back the old value, so only the first call invalidates the session. The
    // flag is set before that, so events arriving during the teardown find no client.
    if (cancelled_->exchange(true)) return;
    session_->invalidateAndCancel();
}

std::shared_ptr<StreamSource> makeNetworkStreamSource(const std::string& url, const StreamRequestHeaders& headers) {
    return NetworkStreamSource::make(url, headers);
}

}  // namespace platform
