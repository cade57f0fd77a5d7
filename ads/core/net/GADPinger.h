#pragma once
// Tracking pings: fire-and-forget GETs of impression, click, fill and lifecycle URLs with the
// SDK's user agent, sent once (no retry, status not looked at) over one session of their own.
// GADPingURLInBackground is the entry point the SDK uses for every ping: each ping runs inside
// a background task named "com.zivire.backgroundPing", so that it survives the application
// leaving the foreground.

#include <functional>
#include <memory>
#include <optional>

#include "ads/core/net/GADURLSession.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Object.h"

class GADEventContext;

inline constexpr const char* kGADBackgroundPingTaskName = "com.zivire.backgroundPing";

using GADPingCompletion =
    std::function<void(std::shared_ptr<const platform::HTTPURLResponse> response, std::optional<platform::Error> error)>;

class GADPinger {
public:
    static GADPinger& sharedInstance();
    // The completion, when given with a queue, runs on that queue; an invalid request answers
    // internal error 8 "Invalid URL request".
    void pingURL(const std::optional<platform::URL>& url, std::shared_ptr<GADEventContext> context,
                 std::shared_ptr<platform::DispatchQueue> queue, GADPingCompletion completion);

private:
    GADPinger();
    const std::shared_ptr<GADURLSession> pingerSession_;
};

// One ping inside a background task. Needs no owner: the task's expiration handler keeps it
// until the task ends. Pings at most once.
class GADBackgroundTaskPinger : public platform::Object {
public:
    static std::shared_ptr<GADBackgroundTaskPinger> make(platform::URL url, std::shared_ptr<GADEventContext> context);
    // The completion runs on the main queue. Begins the task on the main thread.
    void pingWithCompletionHandler(GADPingCompletion completion);
    void endBackgroundTask();

private:
    GADBackgroundTaskPinger(platform::URL url, std::shared_ptr<GADEventContext> context);
    void ping(GADPingCompletion completion);

    const std::shared_ptr<GADEventContext> context_;
    // Main thread only.
    unsigned long backgroundTaskIdentifier_ = 0;
    std::optional<platform::URL> url_;
};

// Logs "Cannot ping nil URL." without a URL.
void GADPingURLInBackground(const std::optional<platform::URL>& url, std::shared_ptr<GADEventContext> context);
