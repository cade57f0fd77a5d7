#pragma once
// The process-wide buffers of ready full-screen ads, one item per preload configuration, keyed
// "<format>_<ad unit ID>". A new list of configurations keeps the items whose configuration is
// still listed (with the listed buffer size), drops the others with their ads, and adds items for
// the new ones.
//
// The key table lives on the serial queue "com.zivire.vorov.n.preload-fetch-queue"; the lookups
// block the caller until that queue and the item's queue answer. Delegate calls run on the main
// queue.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ads/request/preload/GADPreloadCacheItem.h"
#include "ads/request/preload/GADPreloadConfiguration.h"

class GADPreloadEventDelegate {
public:
    virtual ~GADPreloadEventDelegate() = default;
    virtual void adAvailableForPreloadConfiguration(const std::shared_ptr<GADPreloadConfiguration>& configuration) = 0;
    virtual void adsExhaustedForPreloadConfiguration(const std::shared_ptr<GADPreloadConfiguration>& configuration) = 0;
};

class GADPreloadCache : public GADPreloadCacheItemOwner, public std::enable_shared_from_this<GADPreloadCache> {
public:
    static const std::shared_ptr<GADPreloadCache>& sharedInstance();

    void preloadWithConfigurations(const std::vector<std::shared_ptr<GADPreloadConfiguration>>& configurations,
                                   const std::shared_ptr<GADPreloadEventDelegate>& delegate);
    bool isAdAvailable(const std::string& adUnitID, int64_t format);
    // Takes the oldest buffered ad of the ad unit and format, none when there is none.
    std::shared_ptr<platform::Object> adForAdUnitID(const std::string& adUnitID, int64_t format);
    std::shared_ptr<platform::Object> interstitialAdWithAdUnitID(const std::string& adUnitID);
    std::shared_ptr<platform::Object> rewardedAdWithAdUnitID(const std::string& adUnitID);
    std::shared_ptr<platform::Object> appOpenAdWithAdUnitID(const std::string& adUnitID);

    void adLoadedWithConfig(const std::shared_ptr<GADPreloadConfiguration>& configuration) override;
    void adsExhaustedWithConfig(const std::shared_ptr<GADPreloadConfiguration>& configuration,
                                bool callDelegate) override;

private:
    GADPreloadCache();
    std::shared_ptr<GADPreloadCacheItem> itemFor(const std::string& adUnitID, int64_t format);
    void callDelegateOnMainQueue(std::function<void(GADPreloadEventDelegate&)> call);

    std::shared_ptr<platform::DispatchQueue> fetchQueue_;
    std::map<std::string, std::shared_ptr<GADPreloadCacheItem>> currentPreloadedAdCache_;
    // Written and read on the main thread.
    std::weak_ptr<GADPreloadEventDelegate> delegate_;
};
