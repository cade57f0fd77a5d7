/*
 * Lets a test start a transfer and wait for its end on the main run loop, while callbacks store
 * their results under a mutex. Asking for a server URL starts the server on first use, so the
 * bundle path is set before such a URL exists. Tasks with a completion handler go through fetch;
 * the others report to a RecordingDelegate, whose answers are to be set before the task is
 * resumed. Tests then wait on its locking readers and compare the recorded events and bytes.
 */
#pragma once
// Shared pieces of the URL session tests: one devserver per test program, the development
// bundle as main bundle (so its development authority is trusted), bounded waits on the main
// run loop, and a delegate that records what it hears.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devserver/DevServer.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URLSession.h"

namespace platform::testing {

inline constexpr double kBound = 15;

// The static local runs its initializer once, on the first call. The server is never deleted, so
// it outlives every test and no destructor runs for it at exit. A failed start aborts the whole
// program.
inline devserver::DevServer& server() {
    static devserver::DevServer* instance = [] {
        // The bundle path is set before the server starts, so it is in place by the time a test
        // can connect.
        Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        auto* s = new devserver::DevServer();
        if (!s->start()) std::abort();
        return s;
    }();
    return *instance;
}

// The parse result is dereferenced unchecked, so the path must give a valid URL when appended to
// the base, with special characters already escaped.
inline URL serverURL(const std::string& path, bool tls = false) {
    return *URL::fromString((tls ? server().tlsBaseURL() : server().baseURL()) + path);
}

// Runs the main loop while waiting, so work scheduled there goes on. Callers read false as the
// condition not having held within the bound.
inline bool waitFor(const std::function<bool()>& condition, double bound = kBound) {
    return RunLoop::main().runUntil(condition, bound);
}

inline std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// True when `bytes` are the devserver's pattern bytes starting at `offset`.
inline bool isPattern(const std::vector<uint8_t>& bytes, size_t offset = 0) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The pattern repeats after 251 bytes, which is no power of two, so a lost block shows:
        // dropping 4096 bytes shifts the rest by 80 (4096 mod 251). An empty vector passes, so
        // callers check the size separately.
        if (bytes[i] != static_cast<uint8_t>((offset + i) % 251)) return false;
    }
    return true;
}

struct FetchResult {
    std::optional<std::vector<uint8_t>> data;
    std::shared_ptr<const HTTPURLResponse> response;
    std::optional<Error> error;
    // Zero means the handler had not run when fetch gave up waiting; the other fields are then
    // unset.
    int calls = 0;
    int64_t bytesReceived = 0;  // the task's count once it completed
};

// Runs one completion-handler task to its end, with the given body limit.
inline FetchResult fetch(const std::shared_ptr<URLSession>& session, const URLRequest& request,
                         std::optional<int64_t> maximumBodyLength = std::nullopt) {
    // Result and mutex are shared with the handler, so it can still run after a timed-out wait has
    // let this function return.
    auto result = std::make_shared<FetchResult>();
    auto mutex = std::make_shared<std::mutex>();
    auto task = session->dataTask(request, [result, mutex](auto data, auto response, auto error) {
        std::lock_guard<std::mutex> lock(*mutex);
        result->data = std::move(data);
        result->response = std::move(response);
        result->error = std::move(error);
        ++result->calls;
    });
    // The limit goes in before resume, so it applies from the first byte.
    task->setMaximumBodyLength(maximumBodyLength);
    task->resume();
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(*mutex);
        return result->calls > 0;
    }));
    // The returned copy is made before the lock is released, so a handler can't change it halfway.
    std::lock_guard<std::mutex> lock(*mutex);
    result->bytesReceived = task->countOfBytesReceived();
    return *result;
}

// Same wait on the shared session, without a body limit.
inline FetchResult fetch(const URLRequest& request) { return fetch(URLSession::shared(), request); }

// Records every delegate event, in order.
class RecordingDelegate : public URLSessionDelegate {
public:
    enum class RedirectAnswer { Follow, Refuse };

    // The event holds the status, then the method and path of the next request, as in "redirect
    // 302 GET /redirect/1". The inner block ends the lock before the handler is called: the mutex
    // is not recursive, so a callback arriving from within that call would deadlock.
    void willPerformHTTPRedirection(URLSession&, const std::shared_ptr<URLSessionTask>&,
                                    const std::shared_ptr<const HTTPURLResponse>& response, const URLRequest& next,
                                    std::function<void(std::optional<URLRequest>)> completionHandler) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back("redirect " + std::to_string(response->statusCode()) + " " + next.httpMethod() + " " +
                             next.url()->percentEncodedPath());
        }
        if (redirectAnswer == RedirectAnswer::Follow) {
            completionHandler(next);
        } else {
            completionHandler(std::nullopt);
        }
    }

    void didReceiveResponse(URLSession&, const std::shared_ptr<URLSessionDataTask>&,
                            const std::shared_ptr<const HTTPURLResponse>& response,
                            std::function<void(URLSessionResponseDisposition)> completionHandler) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back("response " + std::to_string(response->statusCode()));
            this->response = response;
            // Stays 0 if the response came ahead of the first chunk.
            bytesAtResponse = data.size();
        }
        completionHandler(disposition);
    }

    // Chunks add to the data but not to the event list, so that list doesn't depend on how the
    // body was split.
    void didReceiveData(URLSession&, const std::shared_ptr<URLSessionDataTask>& task,
                        const std::vector<uint8_t>& chunk) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Completion must be the last word on a task; a chunk after it is counted here.
            if (completions > 0) ++lateCallbacks;
            data.insert(data.end(), chunk.begin(), chunk.end());
            ++chunks;
        }
        // The threshold is not cleared, so each further chunk past it calls cancel again.
        if (cancelAfterBytes && data.size() >= *cancelAfterBytes) task->cancel();
    }

    // A failure is logged with its code, for example "complete -999", a success as plain
    // "complete".
    void didCompleteWithError(URLSession&, const std::shared_ptr<URLSessionTask>&,
                              const std::optional<Error>& error) override {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(error ? "complete " + std::to_string(error->code()) : "complete");
        this->error = error;
        ++completions;
    }

    void didBecomeInvalidWithError(URLSession&, const std::optional<Error>&) override {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("invalid");
        ++invalidations;
    }

    // This reader and the three below take the mutex themselves, so a test already holding it must
    // read the fields directly or it would block itself.
    int completionCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return completions;
    }
    size_t byteCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return data.size();
    }
    std::string lastEvent() {
        std::lock_guard<std::mutex> lock(mutex);
        // The empty string before the first event lets a wait compare against an event name from
        // the start.
        return events.empty() ? std::string() : events.back();
    }
    std::vector<std::string> eventList() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    RedirectAnswer redirectAnswer = RedirectAnswer::Follow;
    URLSessionResponseDisposition disposition = URLSessionResponseDisposition::Allow;
    // Unset means the stream is never cancelled from the data callback.
    std::optional<size_t> cancelAfterBytes;

    // Guards the recorded fields below, which callbacks write while the test thread reads them.
    std::mutex mutex;
    std::vector<std::string> events;
    std::shared_ptr<const HTTPURLResponse> response;
    std::vector<uint8_t> data;
    std::optional<Error> error;
    size_t bytesAtResponse = 0;
    int chunks = 0;
    int completions = 0;
    int invalidations = 0;
    int lateCallbacks = 0;
};

}  // namespace platform::testing
