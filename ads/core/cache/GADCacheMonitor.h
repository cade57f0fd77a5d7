#pragma once
// The native half of the SDK Core page's download cache. The page decides what to cache; the
// monitor attached to it downloads a resource into Caches/VoRov/CacheMonitor with a resource
// buffer, reports every change of a download's state to the page ("VIRA_resourceCache"), removes
// files and empties the folder on request, and announces the start and end of each download on
// the bus (object: the monitor; user info {"resourceBuffer"}, and "cacheID" at the end).
//
// Contract:
//  - Actions and buffer notifications are handled on the main queue; the two dictionaries are
//    only touched there.
//  - The page names files only inside the monitor's folder: a "filename" holding "/" or ".." is
//    answered "failed", and "removeResource" deletes nothing outside the folder.
//  - A monitor registers for the page's actions with itself held weakly; its registrations end
//    with it.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

class GADJavascriptEvaluating;
class GADResourceBuffer;

inline constexpr const char* kGADCacheMonitorCachingStartedNotification = "com.zivire.cache-monitor.action.caching-started";
inline constexpr const char* kGADCacheMonitorCachingCompletedNotification =
    "com.zivire.cache-monitor.action.caching-completed";
inline constexpr const char* kGADCacheMonitorResourceBufferKey = "resourceBuffer";

// The buffer a start or end notification names (its "resourceBuffer" is the buffer's
// identifier), while the buffer lives.
std::shared_ptr<GADResourceBuffer> GADCacheMonitorNotifiedBuffer(const GADNotification& notification);

class GADCacheMonitor : public platform::Object {
public:
    // `messageSource`: the sender of the page's actions; `reporter`: where reports are evaluated,
    // kept weakly.
    static std::shared_ptr<GADCacheMonitor> make(const std::shared_ptr<platform::Object>& messageSource,
                                                 const std::shared_ptr<GADJavascriptEvaluating>& reporter);

    void handleCachedResourceStatusCheckAction(const platform::Value::Dictionary& parameters);
    void handleCacheResourceAction(const platform::Value::Dictionary& parameters);
    void handleCleanupCacheDirectoryAction();
    void handleRemoveResourceAction(const platform::Value::Dictionary& parameters);

    size_t downloadCount() const { return cacheIDResourceBuffers_.size(); }

private:
    GADCacheMonitor() = default;
    void observeResourceBuffer(const std::shared_ptr<GADResourceBuffer>& buffer, const std::string& cacheID,
                               const std::string& requestID);
    void handleResourceBuffer(const std::shared_ptr<GADResourceBuffer>& buffer, const GADNotification& notification,
                              const std::string& cacheID);
    void notify(const std::string& cacheID, const std::optional<platform::Value::Dictionary>& responseHeaders,
                const std::optional<platform::URL>& fileURL, const std::string& status,
                const std::optional<std::string>& errorDescription);
    // True when the file lies inside the monitor's folder.
    static bool isInsideCacheFolder(const platform::URL& fileURL);

    GADObserverCollection observers_;
    std::weak_ptr<GADJavascriptEvaluating> reporter_;
    std::map<std::string, std::shared_ptr<GADResourceBuffer>> cacheIDResourceBuffers_;
    std::map<std::string, std::shared_ptr<GADObserverCollection>> cacheIDResourceBufferObservers_;
};

// The name a cached file gets when the page gives none: the lower-case hexadecimal of a stable
// hash of the cache identifier, then ".cache".
std::string GADCacheMonitorFileName(const std::string& cacheID);
