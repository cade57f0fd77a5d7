#pragma once
// The delegate of a URL session (Foundation's URLSessionDataDelegate). Each method has
// Foundation's default behaviour when not overridden: responses are allowed, redirects are
// followed, and the other events are ignored.
//
// Contract: every method runs on the session's delegate queue. For one task the order is
// redirects and their answers, then the response, then data chunks in arrival order, then
// exactly one completion; nothing arrives for a task after its completion. A task cancelled
// while chunks wait on the queue gets none of them, only its cancelled completion. The order
// holds when the delegate queue is serial (the queue a session makes for itself is).
// Completion handlers handed to the delegate may be called from any thread, once.
//
// A delegate whose receivesDataOnNetworkThread() is true gets didReceiveData on the sessions'
// network thread instead, synchronously as each chunk is read; every other method still runs on
// the delegate queue. The order above holds as long as didReceiveResponse calls its completion
// handler last (no data is read before that call), and no chunk is withheld for back-pressure:
// such a delegate paces the stream itself, by suspending the task. Its didReceiveData shares
// the thread with every transfer of the process, so it returns quickly and never waits for
// another thread.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

namespace platform {

class URLSession;
class URLSessionTask;
class URLSessionDataTask;

enum class URLSessionResponseDisposition { Cancel = 0, Allow = 1, BecomeDownload = 2, BecomeStream = 3 };

class URLSessionDelegate {
public:
    virtual ~URLSessionDelegate() = default;

    // The session finished invalidating; it releases its delegate afterwards.
    virtual void didBecomeInvalidWithError(URLSession& session, const std::optional<Error>& error) {}

    // A redirect arrived; answer with the request to follow, or nullopt to stop and take the
    // redirect response as the task's response.
    virtual void willPerformHTTPRedirection(
        URLSession& session, const std::shared_ptr<URLSessionTask>& task,
        const std::shared_ptr<const HTTPURLResponse>& response, const URLRequest& newRequest,
        std::function<void(std::optional<URLRequest>)> completionHandler) {
        completionHandler(newRequest);
    }

    // The response's header fields are all here, before any data. No data is delivered until
    // the handler is called; Cancel ends the task with the cancelled error.
    virtual void didReceiveResponse(URLSession& session, const std::shared_ptr<URLSessionDataTask>& task,
                                    const std::shared_ptr<const HTTPURLResponse>& response,
                                    std::function<void(URLSessionResponseDisposition)> completionHandler) {
        completionHandler(URLSessionResponseDisposition::Allow);
    }

    virtual void didReceiveData(URLSession& session, const std::shared_ptr<URLSessionDataTask>& task,
                                const std::vector<uint8_t>& data) {}

    // Read once, when a task starts.
    virtual bool receivesDataOnNetworkThread() const { return false; }

    virtual void didCompleteWithError(URLSession& session, const std::shared_ptr<URLSessionTask>& task,
                                      const std::optional<Error>& error) {}
};

}  // namespace platform
