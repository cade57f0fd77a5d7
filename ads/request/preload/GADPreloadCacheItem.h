#pragma once
// The buffer of one preload configuration: it loads ads through the full-screen class of the
// configuration's format until it holds `bufferSize` of them, one load at a time; refills after
// every take and expiry; retries failed loads with an exponential back-off unless the error code
// is listed in "gads:preload_ad_non_retriable_errors"; and drops ads older than
// "gads:preload_ad:ttl_sec".
//
// Every state change runs on the item's own serial queue; the public calls that answer block
// the caller on it. A deactivated item never loads, adds or reports again.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/request/preload/GADExponentialBackoff.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace platform {
class DispatchQueue;
}
class GADPreloadConfiguration;
class GADRequest;

// The class method "loadWithAdUnitID:request:completionHandler:" that the full-screen classes
// ("GADInterstitialAd", "GADRewardedAd", "GADAppOpenAd") register; it answers an ad or an error.
using GADFullScreenAdLoadCompletion =
    std::function<void(std::shared_ptr<platform::Object> ad, std::optional<platform::Error> error)>;
using GADFullScreenAdLoadMethod = void(const std::string& adUnitID, const std::shared_ptr<GADRequest>& request,
                                       GADFullScreenAdLoadCompletion completionHandler);
inline constexpr const char* kGADFullScreenAdLoadSelector = "loadWithAdUnitID:request:completionHandler:";

// The class of a preload format's ads; none for a format the cache does not load.
std::optional<std::string> GADPreloadAdClassNameForFormat(int64_t format);

class GADPreloadCacheItemOwner {
public:
    virtual ~GADPreloadCacheItemOwner() = default;
    virtual void adLoadedWithConfig(const std::shared_ptr<GADPreloadConfiguration>& configuration) = 0;
    virtual void adsExhaustedWithConfig(const std::shared_ptr<GADPreloadConfiguration>& configuration,
                                        bool callDelegate) = 0;
};

class GADPreloadCacheItem : public std::enable_shared_from_this<GADPreloadCacheItem> {
public:
    // Starts its first load.
    static std::shared_ptr<GADPreloadCacheItem> make(std::shared_ptr<GADPreloadConfiguration> configuration,
                                                     std::weak_ptr<GADPreloadCacheItemOwner> owner);

    void deactivate();
    // Takes the oldest ad, none when the buffer is empty.
    std::shared_ptr<platform::Object> ad();
    bool isAdAvailable();
    // Takes effect from the next load attempt; starts none by itself.
    void updateConfiguration(std::shared_ptr<GADPreloadConfiguration> configuration);
    std::shared_ptr<GADPreloadConfiguration> config();

private:
    GADPreloadCacheItem(std::shared_ptr<GADPreloadConfiguration> configuration,
                        std::weak_ptr<GADPreloadCacheItemOwner> owner);
    // These run on the item's queue.
    void loadAd();
    void addAd(const std::shared_ptr<platform::Object>& ad);
    void onAdErrorWithError(const platform::Error& error);
    void setUpExpirationForAd(const std::shared_ptr<platform::Object>& ad);

    std::shared_ptr<platform::DispatchQueue> cacheQueue_;
    std::deque<std::shared_ptr<platform::Object>> ads_;
    bool inflight_ = false;
    bool isActive_ = true;
    GADExponentialBackoff backoff_;
    std::shared_ptr<GADPreloadConfiguration> config_;
    std::weak_ptr<GADPreloadCacheItemOwner> owner_;
};
