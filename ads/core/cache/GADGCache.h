#pragma once
// The native entry to the SDK Core page's media cache. A creative names a media file by a
// "gcache" URL ("gcache://…?url=<network address>"); the page answers where the cached file lies,
// its type and length and whether it was already cached, filling the cache through the cache
// monitor. While the monitor is still downloading a file, the loader also hands out the live
// resource buffer so that a player can read the bytes already written.
//
// Contract:
//  - The completion runs exactly once, on the given queue (the main queue when none), always by
//    an asynchronous dispatch, never from inside the load call.
//  - The map of live downloads follows the monitor's "caching-started" and "caching-completed"
//    posts (on the main queue) and is read and written only on the loader's lock queue.
//  - Callers fall back to GADURLFromGCacheURL when the result has no file URL or an error.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

class GADResourceBuffer;
class GADSDKCoreContext;

struct GADGCacheContext {
    std::string ZIDQueryID;
    int64_t periodicReportIntervalMs = 0;
};

struct GADGCacheResult {
    // The other fields start empty: a miss until the answer says otherwise.
    explicit GADGCacheResult(const platform::URL& url) : gcacheURL(url) {}
    platform::URL gcacheURL;
    std::optional<platform::URL> fileURL;
    std::optional<std::string> contentType;
    int64_t contentLength = 0;
    std::shared_ptr<GADResourceBuffer> resourceBuffer;  // while the file is still downloading
    bool isHit = false;
    std::optional<platform::Error> error;
};

class GADGCache {
public:
    using Completion = std::function<void(const GADGCacheResult& result)>;

    static const std::shared_ptr<GADGCache>& sharedInstance();

    void loadGCacheURL(const platform::URL& url, std::shared_ptr<platform::DispatchQueue> queue,
                       const GADGCacheContext& context, Completion completion);
    // Asks the page; the completion runs where the page's answer arrives (the main thread).
    void loadGCacheURL(const platform::URL& url, const std::shared_ptr<GADSDKCoreContext>& sdkCoreContext,
                       const GADGCacheContext& context, Completion completion);

private:
    GADGCache();
    void cacheMonitorDidStartCaching(const GADNotification& notification);
    void cacheMonitorDidCompleteCaching(const GADNotification& notification);
    std::shared_ptr<GADResourceBuffer> resourceBufferForFileURL(const platform::URL& fileURL);

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::map<std::string, std::shared_ptr<GADResourceBuffer>> filePathsToResourceBuffers_;  // lock queue only
    GADObserverCollection cacheMonitorObservers_;
};

// The page's cache answer read into a result (no buffer yet): "fileurl", "content-type",
// "content-length" (0 when absent) and "is_hit"; an empty or unparsable "fileurl" is internal
// error 8 and no file URL.
GADGCacheResult GADGCacheResultFromAnswer(const platform::URL& gcacheURL, const platform::Value::Dictionary& answer);

// The network address a gcache URL names (its first "url" query value); none for any other URL
// or when the value is missing or does not parse.
std::optional<platform::URL> GADURLFromGCacheURL(const platform::URL& url);
