/*
 * Streams an http(s) resource to a client from a chosen byte on, with one open-ended ranged
 * request per read. The state is shared by the source, which starts, pauses and cancels tasks, and
 * by the session's delegate, which turns their answers into calls on the client. Two maps keyed by
 * task connect them: the generation a task serves and the bytes it still has to discard. Removing
 * a task from the first map silences it, which is how a newer read or a reported failure keeps
 * later callbacks from reaching the client.
 */
#include "platform/video/HTTPByteSource.h"

#include <charconv>
#include <map>
#include <optional>
#include <string>

#include "platform/net/URLSession.h"
#include "platform/video/VideoErrors.h"

namespace platform::video {
namespace {

// Seconds without data before a read fails.
constexpr double kReadTimeout = 30;

std::optional<uint64_t> parseNumber(std::string_view text) {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end check rejects "12x";
    // empty text and a number above 64 bits come back as an error code.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The total of "bytes a-b/total"; nullopt for "*" or anything malformed.
std::optional<uint64_t> totalOfContentRange(const std::string& value) {
    const auto slash = value.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return parseNumber(std::string_view(value).substr(slash + 1));
}

// The first byte of "bytes a-b/total".
std::optional<uint64_t> startOfContentRange(const std::string& value) {
    const auto space = value.find(' '), dash = value.find('-');
    if (space == std::string::npos || dash == std::string::npos || dash < space) return std::nullopt;
    // In "bytes 500-999/2000" the space is at 5 and the dash at 9, so the three characters from 6
    // on give 500.
    return parseNumber(std::string_view(value).substr(space + 1, dash - space - 1));
}

}  // namespace

struct HTTPByteSource::State {
    URL url;
    std::weak_ptr<ByteSourceClient> client;
    std::mutex mutex;
    std::shared_ptr<URLSession> session;                                 // guarded by mutex
    std::shared_ptr<URLSessionDataTask> task;                            // guarded by mutex
    std::map<const URLSessionTask*, uint64_t> generations;               // guarded by mutex
    std::map<const URLSessionTask*, uint64_t> bytesToSkip;               // guarded by mutex
    bool suspended = false;                                              // guarded by mutex
    bool cancelled = false;                                              // guarded by mutex

    // Nullopt means that the task has nothing more to report: a newer read replaced it, it has
    // ended, or the source was cancelled.
    std::optional<uint64_t> generationOf(const URLSessionTask* task) {
        std::lock_guard lock(mutex);
        if (cancelled) return std::nullopt;
        auto found = generations.find(task);
        return found == generations.end() ? std::nullopt : std::optional(found->second);
    }
    explicit State(URL u) : url(std::move(u)) {}
};

// Refers to the state weakly, because the state owns the session that this delegate is handed to.
class HTTPByteSource::Delegate : public URLSessionDelegate {
public:
    explicit Delegate(std::weak_ptr<State> state) : state_(std::move(state)) {}

    void didReceiveResponse(URLSession&, const std::shared_ptr<URLSessionDataTask>& task,
                            const std::shared_ptr<const HTTPURLResponse>& response,
                            std::function<void(URLSessionResponseDisposition)> completionHandler) override {
        auto state = state_.lock();
        auto client = state ? state->client.lock() : nullptr;
        const auto generation = state ? state->generationOf(task.get()) : std::nullopt;
        // The session waits for a disposition, so the handler is called even when nobody is left
        // to receive the data.
        if (!client || !generation) {
            completionHandler(URLSessionResponseDisposition::Cancel);
            return;
        }
        const int status = response->statusCode();
        if (status != 200 && status != 206) {
            client->byteSourceDidLearnLength(*generation, std::nullopt);
            {
                // The task is forgotten before the failure is reported: its cancellation below may
                // still end in didCompleteWithError, which would otherwise finish the same
                // generation a second time.
                std::lock_guard lock(state->mutex);
                state->generations.erase(task.get());
            }
            client->byteSourceDidFinish(*generation, videoError(AVErrorContentIsUnavailable,
                                                                "The server answered with HTTP status " +
                                                                    std::to_string(status) + "."));
            completionHandler(URLSessionResponseDisposition::Cancel);
            return;
        }
        std::optional<uint64_t> length;
        uint64_t start = 0;
        if (status == 206) {
            const auto range = response->valueForHTTPHeaderField("Content-Range");
            if (range) {
                length = totalOfContentRange(*range);
                start = startOfContentRange(*range).value_or(0);
            }
        } else if (response->expectedContentLength() >= 0) {
            // A negative expected length means unknown, and the length then stays empty.
            length = static_cast<uint64_t>(response->expectedContentLength());
        }
        {
            // For a read at 1000, a 206 answer with "bytes 1000-1999/2000" leaves nothing to skip,
            // while a 200 answer leaves all 1000 bytes to be dropped as they arrive.
            std::lock_guard lock(state->mutex);
            uint64_t& skip = state->bytesToSkip[task.get()];
            // A whole answer starts at byte 0; a ranged one where it says.
            if (skip >= start) skip -= start;
        }
        client->byteSourceDidLearnLength(*generation, length);
        completionHandler(URLSessionResponseDisposition::Allow);
    }

    bool receivesDataOnNetworkThread() const override { return true; }

    void didReceiveData(URLSession&, const std::shared_ptr<URLSessionDataTask>& task,
                        const std::vector<uint8_t>& data) override {
        auto state = state_.lock();
        auto client = state ? state->client.lock() : nullptr;
        const auto generation = state ? state->generationOf(task.get()) : std::nullopt;
        if (!client || !generation) return;
        size_t skip = 0;
        {
            std::lock_guard lock(state->mutex);
            uint64_t& left = state->bytesToSkip[task.get()];
            // With 100000 bytes to skip and blocks of 65536, the first block is dropped whole,
            // leaving 34464; the second loses those and delivers its last 31072 bytes.
            skip = static_cast<size_t>(std::min<uint64_t>(left, data.size()));
            left -= skip;
        }
        if (skip < data.size()) client->byteSourceDidReceive(*generation, data.data() + skip, data.size() - skip);
    }

    void didCompleteWithError(URLSession&, const std::shared_ptr<URLSessionTask>& task,
                              const std::optional<Error>& error) override {
        auto state = state_.lock();
        auto client = state ? state->client.lock() : nullptr;
        // Looked up before the entries are erased, since the report below still needs the
        // generation.
        const auto generation = state ? state->generationOf(task.get()) : std::nullopt;
        if (state) {
            // The maps are keyed by address, and a later task may get the address of a dead one,
            // so the entries must go when the task ends.
            std::lock_guard lock(state->mutex);
            state->generations.erase(task.get());
            state->bytesToSkip.erase(task.get());
        }
        if (!client || !generation) return;
        if (error) {
            client->byteSourceDidFinish(*generation, videoError(AVErrorContentIsUnavailable,
                                                                "The video could not be loaded.", &*error));
        } else {
            client->byteSourceDidFinish(*generation, std::nullopt);
        }
    }

private:
    std::weak_ptr<State> state_;
};

std::shared_ptr<HTTPByteSource> HTTPByteSource::make(URL url, std::weak_ptr<ByteSourceClient> client) {
    std::shared_ptr<HTTPByteSource> source(new HTTPByteSource());
    source->state_ = std::make_shared<State>(std::move(url));
    source->state_->client = std::move(client);
    // The state has to exist before the session, whose delegate points back to it.
    source->state_->session = URLSession::make(URLSessionConfiguration::defaultConfiguration(),
                                               std::make_shared<Delegate>(source->state_));
    return source;
}

HTTPByteSource::~HTTPByteSource() { cancel(); }

void HTTPByteSource::read(uint64_t offset, uint64_t generation) {
    std::shared_ptr<URLSessionDataTask> old, task;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        old = std::move(state_->task);
        // The old task loses its generation under the same lock that registers the new one, so the
        // two can't both report.
        if (old) state_->generations.erase(old.get());
        URLRequest request(state_->url, URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kReadTimeout);
        request.setValueForHTTPHeaderField("bytes=" + std::to_string(offset) + "-", "Range");
        task = state_->session->dataTask(std::move(request));
        // Both entries are made before the task is resumed, so that its first callback finds them.
        state_->generations[task.get()] = generation;
        state_->bytesToSkip[task.get()] = offset;
        state_->task = task;
        if (state_->suspended) {
            // Started and paused at once: a task never resumed would not count as running.
            task->resume();
            task->suspend();
        } else {
            task->resume();
        }
    }
    // Cancelled outside the lock, because the delegate's callbacks take the same mutex.
    if (old) old->cancel();
}

void HTTPByteSource::suspend() {
    std::lock_guard lock(state_->mutex);
    state_->suspended = true;
    if (state_->task && !state_->cancelled) state_->task->suspend();
}

void HTTPByteSource::resume() {
    std::lock_guard lock(state_->mutex);
    state_->suspended = false;
    if (state_->task && !state_->cancelled) state_->task->resume();
}

void HTTPByteSource::cancel() {
    std::shared_ptr<URLSession> session;
    {
        std::lock_guard lock(state_->mutex);
        // Makes a second call harmless, such as the destructor's after an explicit cancel; the
        // session has been moved out by then.
        if (state_->cancelled) return;
        state_->cancelled = true;
        state_->task.reset();
        session = std::move(state_->session);
    }
    // The flag set above already silences the delegate, and the session is shut down without the
    // lock that its callbacks need.
    if (session) session->invalidateAndCancel();
}

}  // namespace platform::video
