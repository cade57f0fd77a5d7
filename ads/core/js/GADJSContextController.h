#pragma once
// The process-wide owner of the SDK Core page and of the native-ad page. Callers never load a page
// themselves: they ask here, get the loaded page at once or wait for the one load under way, which
// answers every waiting caller in the order they asked.
//
// Contract:
//  - Callers use the page they were handed, never whichever page is current by then: a caller
//    keeps its page for the whole of its work (a request builds and normalises on the same page),
//    so a refresh in between cannot mix two pages' state in one piece of work.
//  - One load at a time. A failed load answers every waiting caller with its error and leaves no
//    retry behind: the next request starts a new load.
//  - Every installed page schedules its own refresh after sdk_core_refresh_interval seconds
//    (0 or less: never). A newer page waits until nobody holds the one handed out; the first
//    read after that adopts it, drops the old page's registrations and activates the new page.
//  - A page whose web process ends (or that timed out sdk_core_refresh_timeout_count ad-URL
//    builds in a row) is dropped and reloaded, no sooner than sdk_core_min_retry_interval seconds
//    after the previous such reload.
//  - The native-ad page is reloaded native_js_refresh_interval seconds after each load (0 or
//    less: never), replaced only when the new load succeeds; when its process ends it is dropped
//    and the next request loads a new one.
//  - All state lives on the serial queue "com.zivire.vorov.n.js-context-controller"; the load flag
//    is atomic. Callbacks with a page or a load error run on a global queue, so they may ask the
//    controller again; loads start on the main queue.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"

class GADJSContext;
class GADSDKCoreContext;

class GADJSContextController : public std::enable_shared_from_this<GADJSContextController> {
public:
    using SDKCoreCallback =
        std::function<void(std::shared_ptr<GADSDKCoreContext> context, std::optional<platform::Error> error)>;

    // The process's controller; the event logger hands its telemetry to this one's page.
    static const std::shared_ptr<GADJSContextController>& sharedInstance();
    // A controller of its own (tests).
    static std::shared_ptr<GADJSContextController> make();

    void asyncSDKCoreContext(SDKCoreCallback callback);
    // The active page, or none when no page is loaded.
    std::shared_ptr<GADSDKCoreContext> SDKCoreContext();
    void refreshSDKCoreContext();
    void setSDKCoreContext(std::shared_ptr<GADSDKCoreContext> context);

    // Ad-URL builds: a success restarts the count of time-outs in a row.
    void buildAdURLDidComplete();
    void buildAdURLDidTimeOut(const std::shared_ptr<platform::Object>& messageSource);
    void handleSDKCoreProcessDidTerminate(const std::shared_ptr<platform::Object>& messageSource);

    using NativeAdCallback =
        std::function<void(std::shared_ptr<GADJSContext> context, std::optional<platform::Error> error)>;
    void asyncNativeAdContext(NativeAdCallback callback);
    std::shared_ptr<GADJSContext> nativeAdContext();
    void loadNativeAdContext();
    void handleNativeJSContextProcessDidTerminate();

    // For tests: waits until the lock queue has run what was queued before.
    void drainForTesting();
    // Script contexts kept alive by a "pause" refresh action, by request identifier.
    std::vector<std::string> referencedRequestIDsForTesting();
    // True while a newer page is installed but waits for the one handed out to be released.
    bool newerSDKCoreContextWaitingForTesting();

private:
    GADJSContextController();
    void setUp();
    void handleRefreshAction(const GADNotification& notification);
    // Lock queue only.
    std::shared_ptr<GADSDKCoreContext> activeSDKCoreContext();
    void updateActiveSDKCoreContext();
    void setNativeAdContext(std::shared_ptr<GADJSContext> context);

    std::weak_ptr<GADSDKCoreContext> activeSDKCoreContext_;
    std::shared_ptr<GADSDKCoreContext> nextSDKCoreContext_;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::vector<SDKCoreCallback> SDKCoreLoadCompletionHandlers_;
    std::atomic<bool> SDKCoreContextLoadInProgress_{false};
    std::unique_ptr<GADObserverCollection> SDKCoreObservers_;
    GADObserverCollection observers_;
    std::map<std::string, std::shared_ptr<platform::Object>> SDKCoreContextReferencedIDs_;
    double lastSDKCoreRetryTime_ = 0;
    int64_t consecutiveSDKCoreTimeouts_ = 0;
    std::atomic<bool> nativeAdContextLoadInProgress_{false};
    std::unique_ptr<GADObserverCollection> nativeAdContextObservers_;
    std::vector<NativeAdCallback> nativeAdLoadCompletionHandlers_;
    std::shared_ptr<GADJSContext> nativeAdContext_;
};
