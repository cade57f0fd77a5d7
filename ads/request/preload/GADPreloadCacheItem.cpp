/*
 * Fills and refills one buffer of ads. A load's answer hops to the item's serial queue, where an
 * ad is stored, given an expiry timer and followed by the next load, while an error is logged and
 * may start a delayed retry. Takes and expiries go through the same load step, whose guards make
 * it harmless to call at any time. Queue, timer and loader callbacks hold the item weakly, so a
 * dropped item is not kept alive by pending work.
 */
#include "ads/request/preload/GADPreloadCacheItem.h"

#include <algorithm>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/preload/GADPreloadConfiguration.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

std::optional<std::string> GADPreloadAdClassNameForFormat(int64_t format) {
    switch (format) {
        case kGADPreloadFormatInterstitial: return "GADInterstitialAd";
        case kGADPreloadFormatRewarded: return "GADRewardedAd";
        case kGADPreloadFormatAppOpen: return "GADAppOpenAd";
        default: return std::nullopt;
    }
}

namespace {

// Read from settings at each error, so a changed list counts from the next failure. Entries that
// are not numbers are skipped, and only the error code is compared.
bool isNonRetriable(const platform::Error& error) {
    for (const auto& code : GADSettings::sharedInstance()->arrayForKey("gads:preload_ad_non_retriable_errors")) {
        if (code.isNumber() && code.integerValue() == error.code()) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<GADPreloadCacheItem> GADPreloadCacheItem::make(std::shared_ptr<GADPreloadConfiguration> configuration,
                                                               std::weak_ptr<GADPreloadCacheItemOwner> owner) {
    std::shared_ptr<GADPreloadCacheItem> item(new GADPreloadCacheItem(std::move(configuration), std::move(owner)));
    std::weak_ptr<GADPreloadCacheItem> weakItem = item;
    // The first load cannot start in the constructor: loadAd needs weak_from_this, which is empty
    // until a shared pointer owns the item.
    item->cacheQueue_->async([weakItem] {
        if (auto strong = weakItem.lock()) strong->loadAd();
    });
    return item;
}

GADPreloadCacheItem::GADPreloadCacheItem(std::shared_ptr<GADPreloadConfiguration> configuration,
                                         std::weak_ptr<GADPreloadCacheItemOwner> owner)
    : cacheQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.cache-item-queue", GADQueueAttribute::Serial,
                                         GADQualityOfService::Background)),
      config_(std::move(configuration)),
      owner_(std::move(owner)) {}

void GADPreloadCacheItem::deactivate() {
    // Once this returns, the buffer is empty and stays so: a load still in flight is dropped by
    // addAd, and a waiting retry stops at the guard in loadAd.
    cacheQueue_->sync([this] {
        isActive_ = false;
        ads_.clear();
    });
}

std::shared_ptr<platform::Object> GADPreloadCacheItem::ad() {
    std::shared_ptr<platform::Object> taken;
    cacheQueue_->sync([this, &taken] {
        if (ads_.empty()) return;
        taken = ads_.front();
        ads_.pop_front();
        // Reported only when the last ad leaves. With two ads buffered, the first take reports
        // nothing and the second reports exhaustion.
        if (ads_.empty() && isActive_) {
            if (auto owner = owner_.lock()) owner->adsExhaustedWithConfig(config_, true);
        }
        loadAd();
    });
    return taken;
}

bool GADPreloadCacheItem::isAdAvailable() {
    bool available = false;
    cacheQueue_->sync([this, &available] { available = !ads_.empty(); });
    return available;
}

void GADPreloadCacheItem::updateConfiguration(std::shared_ptr<GADPreloadConfiguration> configuration) {
    std::weak_ptr<GADPreloadCacheItem> weakItem = weak_from_this();
    cacheQueue_->async([weakItem, configuration = std::move(configuration)] {
        // Raising the size from 1 to 3 with one ad buffered loads nothing yet; after the next
        // take, loadAd sees 0 of 3 and fills up from there.
        if (auto item = weakItem.lock()) item->config_ = configuration;
    });
}

std::shared_ptr<GADPreloadConfiguration> GADPreloadCacheItem::config() {
    std::shared_ptr<GADPreloadConfiguration> configuration;
    cacheQueue_->sync([this, &configuration] { configuration = config_; });
    return configuration;
}

void GADPreloadCacheItem::loadAd() {
    // A single load at a time keeps the buffer from overshooting: with size 2 and one ad held, a
    // second parallel load could end in three.
    if (!isActive_ || inflight_ || ads_.size() >= config_->bufferSize()) return;
    const auto className = GADPreloadAdClassNameForFormat(config_->format());
    if (!className) return;
    auto load = platform::ClassRegistry::shared().classMethod<GADFullScreenAdLoadMethod>(*className,
                                                                                        kGADFullScreenAdLoadSelector);
    if (!load) return;
    inflight_ = true;
    std::weak_ptr<GADPreloadCacheItem> weakItem = weak_from_this();
    // Held strongly by the callback, because the loader may answer after the item is gone and
    // still needs a queue to post to.
    auto queue = cacheQueue_;
    load(config_->adUnitID(), config_->request(),
         [weakItem, queue](std::shared_ptr<platform::Object> ad, std::optional<platform::Error> error) {
             // Loaders answer on their own queues; the item's state belongs to its queue.
             queue->async([weakItem, ad = std::move(ad), error = std::move(error)] {
                 auto item = weakItem.lock();
                 if (!item) return;
                 // Cleared before the answer is handled, since addAd calls loadAd, which would
                 // otherwise turn back at its guard and stop the filling after one ad.
                 item->inflight_ = false;
                 if (ad) {
                     item->addAd(ad);
                 } else if (error) {
                     item->onAdErrorWithError(*error);
                 }
             });
         });
}

void GADPreloadCacheItem::addAd(const std::shared_ptr<platform::Object>& ad) {
    backoff_.reset();
    const auto className = GADPreloadAdClassNameForFormat(config_->format());
    // The loader answers a plain object, so its class is checked before it can be handed out as an
    // ad of this format.
    if (!className || !platform::ClassRegistry::shared().isSubclass(ad->className(), *className)) return;
    if (!isActive_) return;
    setUpExpirationForAd(ad);
    ads_.push_back(ad);
    if (auto owner = owner_.lock()) owner->adLoadedWithConfig(config_);
    // Continues the chain: with size 3, each stored ad starts the next load until the third makes
    // the guard stop it.
    loadAd();
}

void GADPreloadCacheItem::onAdErrorWithError(const platform::Error& error) {
    if (!isActive_) return;
    if (isNonRetriable(error)) {
        GADLogger::sharedInstance().logFeature(
            "", "error", "<Zivire> Preload configuration with ad unit ID %@ failed with non retriable error : %@",
            config_->adUnitID(), error.localizedDescription());
        return;
    }
    GADLogger::sharedInstance().logFeature("", "error", "<Zivire> Preload configuration with ad unit ID %@ failed with error : %@",
                                           config_->adUnitID(), error.localizedDescription());
    if (!backoff_.shouldRetry()) return;
    std::weak_ptr<GADPreloadCacheItem> weakItem = weak_from_this();
    // The current delay is used first and grows only when the timer fires. Starting at 1 second
    // with a multiplier of 2, failures in a row wait 1, 2, then 4 seconds, up to the maximum. A
    // take may start a load during the wait; the retry then finds it in flight and adds none.
    cacheQueue_->after(backoff_.delayInSeconds(), [weakItem] {
        auto item = weakItem.lock();
        if (!item) return;
        item->backoff_.increaseInterval();
        item->loadAd();
    });
}

void GADPreloadCacheItem::setUpExpirationForAd(const std::shared_ptr<platform::Object>& ad) {
    const double ttl = static_cast<double>(GADSettings::sharedInstance()->integerForKey("gads:preload_ad:ttl_sec"));
    std::weak_ptr<GADPreloadCacheItem> weakItem = weak_from_this();
    std::weak_ptr<platform::Object> weakAd = ad;
    cacheQueue_->after(ttl, [weakItem, weakAd] {
        auto item = weakItem.lock();
        auto expired = weakAd.lock();
        if (!item || !expired) return;
        auto found = std::find(item->ads_.begin(), item->ads_.end(), expired);
        // The timer is not cancelled by a take. If the application still holds the ad, it is no
        // longer in the buffer, and nothing is reloaded or reported.
        if (found == item->ads_.end()) return;
        item->ads_.erase(found);
        item->loadAd();
        if (auto owner = item->owner_.lock()) {
            // The refill just started answers through this queue later, so the buffer still shows
            // the state after the expiry. The flag is true only if the last ad expired; otherwise
            // the owner stays silent.
            owner->adsExhaustedWithConfig(item->config_, item->isActive_ && item->ads_.empty());
        }
    });
}
