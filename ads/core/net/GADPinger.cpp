/*
 * Sends pings over one shared session and, when asked, reports the result on a queue of the
 * caller's choice. For a background ping, a one-shot object moves to the main thread, begins a
 * background task, sends through the shared pinger and ends the task when the answer arrives or
 * the task expires. The task's expiration handler owns the object, while the network completion
 * holds it only weakly. Clearing the URL and the task identifier keeps the object from sending or
 * ending twice.
 */
#include "ads/core/net/GADPinger.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "platform/ui/kit/UIApplication.h"

namespace {

constexpr int64_t kInvalidURLRequestCode = 8;

}  // namespace

GADPinger& GADPinger::sharedInstance() {
    static GADPinger* instance = new GADPinger();
    return *instance;
}

GADPinger::GADPinger() : pingerSession_(GADURLSession::make()) {}

void GADPinger::pingURL(const std::optional<platform::URL>& url, std::shared_ptr<GADEventContext> context,
                        std::shared_ptr<platform::DispatchQueue> queue, GADPingCompletion completion) {
    std::optional<platform::URLRequest> request = GADPOSTURLRequest(url, std::nullopt, std::nullopt, std::nullopt);
    // The failure is reported through the queue, just like a network result; without both a queue
    // and a completion it is dropped silently.
    if (!request || !request->url()) {
        if (queue && completion) {
            queue->async([completion = std::move(completion)] {
                completion(nullptr, GADInternalErrorWithCode(kInvalidURLRequestCode, "Invalid URL request"));
            });
        }
        return;
    }
    // A repeated ping to the same URL must reach the server and not be answered from the local
    // cache.
    request->setCachePolicy(platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    pingerSession_->sendRequest(
        std::move(*request), std::move(context), GADURLTransactionNotificationPolicyNone,
        [queue = std::move(queue), completion = std::move(completion)](auto response, auto, auto error) {
            if (!queue || !completion) return;
            queue->async([completion, response = std::move(response), error = std::move(error)] {
                completion(response, error);
            });
        });
}

std::shared_ptr<GADBackgroundTaskPinger> GADBackgroundTaskPinger::make(platform::URL url,
                                                                       std::shared_ptr<GADEventContext> context) {
    // The constructor is private, so std::make_shared cannot be used; shared ownership is required
    // by shared_from_this in the methods below.
    return std::shared_ptr<GADBackgroundTaskPinger>(new GADBackgroundTaskPinger(std::move(url), std::move(context)));
}

GADBackgroundTaskPinger::GADBackgroundTaskPinger(platform::URL url, std::shared_ptr<GADEventContext> context)
    : context_(std::move(context)), url_(std::move(url)) {}

void GADBackgroundTaskPinger::pingWithCompletionHandler(GADPingCompletion completion) {
    // The application's background tasks are the main thread's.
    auto self = std::static_pointer_cast<GADBackgroundTaskPinger>(shared_from_this());
    // The strong capture carries the object to the main thread, since the caller may drop its
    // pointer at once, as GADPingURLInBackground does.
    GADRunOnMainThread([self, completion = std::move(completion)]() mutable { self->ping(std::move(completion)); });
}

void GADBackgroundTaskPinger::ping(GADPingCompletion completion) {
    // The URL is gone after the first ping, so a later call returns here without running its
    // completion.
    if (!url_) return;
    auto self = std::static_pointer_cast<GADBackgroundTaskPinger>(shared_from_this());
    backgroundTaskIdentifier_ = platform::UIApplication::sharedApplication()->beginBackgroundTask(
        kGADBackgroundPingTaskName, [self] { self->endBackgroundTask(); });
    // If the task has expired before the answer comes, the object may be gone; the completion
    // still runs and only the ending is skipped.
    std::weak_ptr<GADBackgroundTaskPinger> weakSelf = self;
    GADPinger::sharedInstance().pingURL(
        url_, context_, platform::DispatchQueue::main(),
        [weakSelf, completion = std::move(completion)](auto response, auto error) {
            // Runs before the task is ended, so the completion's own work is still covered by it.
            if (completion) completion(response, error);
            if (auto pinger = weakSelf.lock()) pinger->endBackgroundTask();
        });
    // Cleared only after pingURL returns, because that call takes the URL by reference.
    url_.reset();
}

void GADBackgroundTaskPinger::endBackgroundTask() {
    if (backgroundTaskIdentifier_ == platform::UIBackgroundTaskInvalid) return;
    // The object may be destroyed by the call below, so the identifier is copied and the member
    // cleared first. A second call then returns at the check above.
    const unsigned long identifier = backgroundTaskIdentifier_;
    backgroundTaskIdentifier_ = platform::UIBackgroundTaskInvalid;
    // Ending the task drops its expiration handler, the last owner of this object.
    platform::UIApplication::sharedApplication()->endBackgroundTask(identifier);
}

void GADPingURLInBackground(const std::optional<platform::URL>& url, std::shared_ptr<GADEventContext> context) {
    if (!url) {
        GADLogErrorEventWithFormat(context, "Cannot ping nil URL.");
        return;
    }
    GADBackgroundTaskPinger::make(*url, std::move(context))->pingWithCompletionHandler(nullptr);
}
