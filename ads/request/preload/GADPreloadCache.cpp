/*
 * Keeps the table of buffers in step with the list of configurations the application last gave,
 * answers lookups from it and passes the buffers' reports on to the application's delegate. A new
 * list is turned into a new table on the fetch queue; a lookup finds its item there and then asks
 * the item itself. Reports travel the other way, from an item's queue to the main queue. The fetch
 * queue may wait on an item's queue, so an item must never wait on the fetch queue.
 */
#include "ads/request/preload/GADPreloadCache.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "platform/core/DispatchQueue.h"

const std::shared_ptr<GADPreloadCache>& GADPreloadCache::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADPreloadCache>(new GADPreloadCache());
    return *instance;
}

GADPreloadCache::GADPreloadCache()
    : fetchQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.preload-fetch-queue", GADQueueAttribute::Serial,
                                         GADQualityOfService::Background)) {}

void GADPreloadCache::preloadWithConfigurations(
    const std::vector<std::shared_ptr<GADPreloadConfiguration>>& configurations,
    const std::shared_ptr<GADPreloadEventDelegate>& delegate) {
    std::weak_ptr<GADPreloadEventDelegate> weakDelegate = delegate;
    std::weak_ptr<GADPreloadCache> weakCache = weak_from_this();
    // Requested before the table work below, so the delegate is in place before the first report
    // that the new list can cause. Only a weak reference is kept: the application must hold the
    // delegate.
    GADRunOnMainThread([weakCache, weakDelegate] {
        if (auto cache = weakCache.lock()) cache->delegate_ = weakDelegate;
    });
    fetchQueue_->async([weakCache, configurations] {
        auto cache = weakCache.lock();
        if (!cache) return;
        std::map<std::string, std::shared_ptr<GADPreloadCacheItem>> updated;
        for (const auto& [key, item] : cache->currentPreloadedAdCache_) {
            const auto current = item->config();
            std::shared_ptr<GADPreloadConfiguration> listed;
            for (const auto& configuration : configurations) {
                // There is no early exit, so if the list repeats an equal configuration, the last
                // one sets the buffer size.
                if (configuration && configuration->isEqual(current.get())) listed = configuration;
            }
            if (!listed) {
                // Also reached when only the request changed: the old item goes with its ads, and
                // the loop below makes a new one under the same key.
                item->deactivate();
                continue;
            }
            updated[GADPreloadCacheKey(*listed)] = item;
            item->updateConfiguration(listed);
        }
        for (const auto& configuration : configurations) {
            if (!configuration) continue;
            const std::string key = GADPreloadCacheKey(*configuration);
            // The key leaves out the request, so of two new configurations for the same format and
            // ad unit the first listed wins.
            if (!updated.count(key)) updated[key] = GADPreloadCacheItem::make(configuration, cache);
        }
        cache->currentPreloadedAdCache_ = std::move(updated);
    });
}

std::shared_ptr<GADPreloadCacheItem> GADPreloadCache::itemFor(const std::string& adUnitID, int64_t format) {
    std::shared_ptr<GADPreloadCacheItem> item;
    // Must match GADPreloadCacheKey: format 1 and ad unit "abc" give "1_abc".
    const std::string key = std::to_string(format) + "_" + adUnitID;
    fetchQueue_->sync([this, &item, &key] {
        auto found = currentPreloadedAdCache_.find(key);
        if (found != currentPreloadedAdCache_.end()) item = found->second;
    });
    // The shared pointer keeps the item alive even if a new list replaces the table now;
    // deactivation has then emptied it, and a take gives null.
    return item;
}

bool GADPreloadCache::isAdAvailable(const std::string& adUnitID, int64_t format) {
    auto item = itemFor(adUnitID, format);
    return item && item->isAdAvailable();
}

std::shared_ptr<platform::Object> GADPreloadCache::adForAdUnitID(const std::string& adUnitID, int64_t format) {
    auto item = itemFor(adUnitID, format);
    return item ? item->ad() : nullptr;
}

std::shared_ptr<platform::Object> GADPreloadCache::interstitialAdWithAdUnitID(const std::string& adUnitID) {
    return adForAdUnitID(adUnitID, kGADPreloadFormatInterstitial);
}

std::shared_ptr<platform::Object> GADPreloadCache::rewardedAdWithAdUnitID(const std::string& adUnitID) {
    return adForAdUnitID(adUnitID, kGADPreloadFormatRewarded);
}

std::shared_ptr<platform::Object> GADPreloadCache::appOpenAdWithAdUnitID(const std::string& adUnitID) {
    return adForAdUnitID(adUnitID, kGADPreloadFormatAppOpen);
}

void GADPreloadCache::adLoadedWithConfig(const std::shared_ptr<GADPreloadConfiguration>& configuration) {
    callDelegateOnMainQueue(
        [configuration](GADPreloadEventDelegate& delegate) { delegate.adAvailableForPreloadConfiguration(configuration); });
}

void GADPreloadCache::adsExhaustedWithConfig(const std::shared_ptr<GADPreloadConfiguration>& configuration,
                                             bool callDelegate) {
    if (!callDelegate) return;
    callDelegateOnMainQueue(
        [configuration](GADPreloadEventDelegate& delegate) { delegate.adsExhaustedForPreloadConfiguration(configuration); });
}

void GADPreloadCache::callDelegateOnMainQueue(std::function<void(GADPreloadEventDelegate&)> call) {
    std::weak_ptr<GADPreloadCache> weakCache = weak_from_this();
    platform::DispatchQueue::main()->async([weakCache, call = std::move(call)] {
        auto cache = weakCache.lock();
        if (!cache) return;
        // The delegate is looked up at delivery, so a report queued before a change of delegate
        // reaches the new one.
        if (auto delegate = cache->delegate_.lock()) call(*delegate);
    });
}
