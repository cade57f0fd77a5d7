/*
 * Resolves gcache URLs to local files by asking the SDK's page context, and attaches the live
 * buffer when the file is still downloading. The public load checks the scheme and the context,
 * then hands over to the overload that runs the page's function and reads its answer. Alongside,
 * the cache monitor's start and completion posts keep a map from file URL to buffer. That map is
 * touched on one serial queue: updates are queued without waiting, while a lookup waits its turn.
 */
#include "ads/core/cache/GADGCache.h"

#include "ads/core/cache/GADCacheMonitor.h"
#include "ads/core/cache/GADDiskSpaceSignals.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/net/GADURLHelpers.h"
#include "platform/net/URLComponents.h"

using platform::Value;

namespace {

constexpr const char* kGCacheScheme = "gcache";

GADGCacheResult failure(const platform::URL& url, platform::Error error) {
    GADGCacheResult result{url};
    result.error = std::move(error);
    return result;
}

// A missing key reads the same as an empty value, so the caller has one case to test.
std::string textValue(const Value::Dictionary& answer, const char* key) {
    auto it = answer.find(key);
    return it == answer.end() ? std::string() : it->second.stringValue();
}

// The file URL becomes the map key, so a buffer without one is treated like a buffer that no
// longer exists.
std::shared_ptr<GADResourceBuffer> notifiedBuffer(const GADNotification& notification) {
    auto buffer = GADCacheMonitorNotifiedBuffer(notification);
    if (!buffer || buffer->fileURL().absoluteString().empty()) return nullptr;
    return buffer;
}

}  // namespace

const std::shared_ptr<GADGCache>& GADGCache::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADGCache>(new GADGCache());
    return *instance;
}

GADGCache::GADGCache()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.gcache", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)) {
    // The loader lives for the process; the registrations need no weak capture.
    const auto& main = platform::OperationQueue::mainQueue();
    // Listens to all senders because a monitor posts with itself as the object, and the loader
    // holds no reference to one.
    cacheMonitorObservers_.addObserverForName(kGADCacheMonitorCachingStartedNotification,
                                              GADObserverCollection::allObjects(), main,
                                              [this](const GADNotification& n) { cacheMonitorDidStartCaching(n); });
    cacheMonitorObservers_.addObserverForName(kGADCacheMonitorCachingCompletedNotification,
                                              GADObserverCollection::allObjects(), main,
                                              [this](const GADNotification& n) { cacheMonitorDidCompleteCaching(n); });
}

void GADGCache::cacheMonitorDidStartCaching(const GADNotification& notification) {
    auto buffer = notifiedBuffer(notification);
    if (!buffer) return;
    // The closure and then the map hold the buffer strongly until completion removes it. As the
    // queue is serial, a start posted before its completion is also filed before it is erased.
    lockQueue_->async([this, buffer] { filePathsToResourceBuffers_[buffer->fileURL().absoluteString()] = buffer; });
}

void GADGCache::cacheMonitorDidCompleteCaching(const GADNotification& notification) {
    auto buffer = notifiedBuffer(notification);
    if (!buffer) return;
    // The key is worked out before dispatching, so the queued block carries just text and does not
    // prolong the buffer's life.
    lockQueue_->async([this, key = buffer->fileURL().absoluteString()] { filePathsToResourceBuffers_.erase(key); });
}

// Copies the pointer out while on the lock queue, so the buffer stays valid for the caller even if
// its entry is erased right after. The call blocks until earlier updates have run, and calling it
// from the lock queue itself would deadlock.
std::shared_ptr<GADResourceBuffer> GADGCache::resourceBufferForFileURL(const platform::URL& fileURL) {
    std::shared_ptr<GADResourceBuffer> buffer;
    lockQueue_->sync([&] {
        auto it = filePathsToResourceBuffers_.find(fileURL.absoluteString());
        if (it != filePathsToResourceBuffers_.end()) buffer = it->second;
    });
    return buffer;
}

void GADGCache::loadGCacheURL(const platform::URL& url, std::shared_ptr<platform::DispatchQueue> queue,
                              const GADGCacheContext& context, Completion completion) {
    if (!queue) queue = platform::DispatchQueue::main();
    if (!completion) completion = [](const GADGCacheResult&) {};
    // Success and failure both leave through this closure. It holds the queue and completion by
    // value because the page may answer long after this call has returned.
    auto deliver = [queue, completion](GADGCacheResult result) {
        queue->async([completion, result = std::move(result)] { completion(result); });
    };
    if (url.scheme() != kGCacheScheme) {
        deliver(failure(url, GADInternalErrorWithCode(8, GADStringWithFormat("Invalid gcache URL scheme. %@",
                                                                              url.absoluteString()))));
        return;
    }
    auto sdkCoreContext = GADJSContextController::sharedInstance()->SDKCoreContext();
    if (!sdkCoreContext) {
        GADLogErrorEvent(nullptr, "SDKCoreContext returned from JSContextController for GCache processing must not be nil.");
        deliver(failure(url, GADInternalErrorWithCode(5, "SDKCoreContext must have loaded for gcache processing.")));
        return;
    }
    // The page context stays alive until it has answered.
    loadGCacheURL(url, sdkCoreContext, context, [deliver, sdkCoreContext](const GADGCacheResult& result) { deliver(result); });
}

void GADGCache::loadGCacheURL(const platform::URL& url, const std::shared_ptr<GADSDKCoreContext>& sdkCoreContext,
                              const GADGCacheContext& context, Completion completion) {
    platform::Error diskError;
    auto disk = GADDiskSpaceSignals(&diskError);
    // Missing disk figures are logged and sent as an empty "environment"; the request still goes
    // ahead.
    if (!disk) GADLogger::sharedInstance().logFeature("0", "error", "Failed to get disk usage statistics with error %@", diskError);
    const Value::Dictionary arguments{
        {"gcache_url", Value(url.absoluteString())},
        {"environment", Value(disk.value_or(Value::Dictionary{}))},
        {"zid_query_id", Value(context.ZIDQueryID)},
        {"periodic_report_interval_ms", Value(static_cast<long long>(context.periodicReportIntervalMs))}};
    std::weak_ptr<GADGCache> weakSelf = sharedInstance();
    sdkCoreContext->runGcacheWithArguments(
        arguments, [url, weakSelf, completion](std::optional<Value::Dictionary> answer, std::optional<platform::Error> error) {
            // An absent answer counts as a failure even without an error, in which case a
            // JavaScript failure code stands in.
            if (error || !answer) {
                completion(failure(url, error.value_or(GADInternalErrorWithCode(GADInternalErrorJavaScriptFailed))));
                return;
            }
            GADGCacheResult result = GADGCacheResultFromAnswer(url, *answer);
            auto self = weakSelf.lock();
            // Looked up after the answer, since the page may have started the download while
            // handling this request. The text of the answered URL must equal the monitor's; no
            // match leaves the buffer null, as for a file that is already complete.
            if (result.fileURL && self) result.resourceBuffer = self->resourceBufferForFileURL(*result.fileURL);
            completion(result);
        });
}

GADGCacheResult GADGCacheResultFromAnswer(const platform::URL& gcacheURL, const Value::Dictionary& answer) {
    GADGCacheResult result{gcacheURL};
    const std::string fileText = textValue(answer, "fileurl");
    result.fileURL = fileText.empty() ? std::nullopt : GADURLWithString(fileText);
    // The type is taken only from a string, while length and hit flag go through the value's own
    // conversions.
    if (auto it = answer.find("content-type"); it != answer.end() && it->second.isString()) {
        result.contentType = *it->second.asString();
    }
    if (auto it = answer.find("content-length"); it != answer.end()) result.contentLength = it->second.integerValue();
    if (auto it = answer.find("is_hit"); it != answer.end()) result.isHit = it->second.boolValue();
    // The fields already read are kept beside the error, so a caller must check the error or the
    // file URL before relying on them.
    if (!result.fileURL) {
        result.error = GADInternalErrorWithCode(
            8, GADStringWithFormat("Invalid fileURL returned for the requested gcahce URL. Gcache URL: %@, file URL: %@",
                                   gcacheURL.absoluteString(), fileText));
    }
    return result;
}

std::optional<platform::URL> GADURLFromGCacheURL(const platform::URL& url) {
    if (url.scheme() != kGCacheScheme) return std::nullopt;
    auto items = platform::URLComponents::fromURL(url).queryItems();
    if (!items) return std::nullopt;
    for (const auto& item : *items) {
        // The first "url" item decides, even when it has no value: "?a=1&url=X&url=Y" gives X, and
        // later items are not tried.
        if (item.name == "url") return item.value ? GADURLWithString(*item.value) : std::nullopt;
    }
    return std::nullopt;
}
