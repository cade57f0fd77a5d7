#pragma once
// URL sessions (Foundation's URLSession) on libcurl's multi interface, all transfers on one
// network thread. HTTP/1.1 over TCP or TLS; TLS trusts the system's store plus the certificates
// the main bundle's Info.plist lists under "DevelopmentTrustedCertificates" (see TrustStore.h).
//
// Threading contract:
//  - Callbacks run on the session's delegate queue, an OperationQueue: the one given to make(),
//    else a serial queue the session makes. The shared session's completion handlers run on a
//    serial background queue, never on the main thread; callers hop to the main queue themselves.
//    A queue the session makes runs on a serial dispatch queue (its underlyingQueue()), and the
//    session hands its callbacks to that dispatch queue directly rather than as operations, so
//    they keep their order with the operations others add but are not counted or cancelled
//    with them.
//  - A task made with a completion handler hands the whole body, the response and the error to
//    that handler exactly once (data and response are set on success, error on failure; HTTP
//    error statuses are successes). Its response, data and completion do not go to the delegate;
//    redirects do.
//  - A task without a completion handler reports to the delegate (URLSessionDelegate.h): the
//    response before any data, data chunks as they arrive, one completion. Chunks are handed on
//    as they come; when more than about 1 MiB waits undelivered on the delegate queue, reading
//    from the socket pauses until the queue catches up, so a slow consumer of a live stream
//    costs memory only up to that bound. A task suspended while running (URLSessionTask::suspend)
//    reads nothing and has no idle time-out until it is resumed; chunks read before the pause
//    are still handed on, in order. A delegate may take its chunks on the network thread
//    instead (URLSessionDelegate::receivesDataOnNetworkThread), without the hand-off to its
//    queue; it then paces the stream itself.
//  - A session keeps its delegate until it is invalidated (finishTasksAndInvalidate or
//    invalidateAndCancel), as on the phone; a delegate session that is never invalidated leaks.
//    Events already queued keep the delegate until they run; an owner that cancels its delegate
//    queue's operations loses those events, never the session's own bookkeeping.
//    A task made after invalidation completes with the cancelled error when resumed.
//  - Redirects (301, 302, 303, 307, 308 with a Location) are followed up to 16 hops; 301/302 of
//    a POST and every 303 continue as GET without body. Cookies (RFC 6265) are sent from and
//    stored into the configuration's cookie storage on every hop.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionDelegate.h"
#include "platform/net/URLSessionTask.h"

namespace platform {

class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    using DataCompletion = std::function<void(std::optional<std::vector<uint8_t>> data,
                                              std::shared_ptr<const HTTPURLResponse> response,
                                              std::optional<Error> error)>;

    static const std::shared_ptr<URLSession>& shared();
    static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration,
                                            std::shared_ptr<URLSessionDelegate> delegate = nullptr,
                                            std::shared_ptr<OperationQueue> delegateQueue = nullptr);
    ~URLSession();

    std::shared_ptr<URLSessionDataTask> dataTask(URLRequest request);
    std::shared_ptr<URLSessionDataTask> dataTask(URLRequest request, DataCompletion completion);
    std::shared_ptr<URLSessionDataTask> dataTask(const URL& url, DataCompletion completion);

    // No new tasks; the delegate hears didBecomeInvalidWithError once running tasks end. Tasks
    // never resumed would never end, so they are cancelled.
    void finishTasksAndInvalidate();
    // The same, cancelling the running tasks. Neither has any effect on the shared session.
    void invalidateAndCancel();

    const URLSessionConfiguration& configuration() const { return *configuration_; }
    std::shared_ptr<URLSessionDelegate> delegate() const;
    const std::shared_ptr<OperationQueue>& delegateQueue() const { return delegateQueue_; }

private:
    friend class URLSessionTransfer;
    URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate,
               std::shared_ptr<OperationQueue> delegateQueue, std::shared_ptr<DispatchQueue> serialQueue,
               bool isShared);

    std::shared_ptr<URLSessionDataTask> makeTask(URLRequest request, DataCompletion completion);
    // Runs `block` on the delegate queue.
    void deliver(std::function<void()> block);
    void taskEnded(const std::shared_ptr<URLSessionTask>& task);
    void invalidate(bool cancelTasks);
    void finishInvalidationIfIdle();

    // Shared with the transfers, which read it on the threads that start them.
    const std::shared_ptr<const URLSessionConfiguration> configuration_;
    const std::shared_ptr<OperationQueue> delegateQueue_;
    // The serial dispatch queue under a delegate queue the session made itself; events go to it
    // directly. nullptr when the delegate queue was given.
    const std::shared_ptr<DispatchQueue> serialQueue_;
    const bool isShared_;

    mutable std::mutex mutex_;
    std::shared_ptr<URLSessionDelegate> delegate_;
    std::set<std::shared_ptr<URLSessionTask>> liveTasks_;
    bool invalidating_ = false;
    bool invalidated_ = false;
};

}  // namespace platform
