#pragma once
// Decides the impression of a native ad won through bidding whose adapter does not count
// impressions itself: once the application's registered view shows every required asset in a
// view of an allowed class (and, when asked, each such view has been on screen) and the ad has
// been visible, the one-pixel impression is posted, once. A missing or wrongly typed required
// asset is reported instead ("com.zivire.mt.native-ad.native-required-asset-error.did").

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"

class GADInternalNativeAd;

inline constexpr const char* kGADNativeRequiredAssetErrorNotification =
    "com.zivire.mt.native-ad.native-required-asset-error.did";

class GADRTBNativeImpressionMonitor : public std::enable_shared_from_this<GADRTBNativeImpressionMonitor> {
public:
    // Asset name to an array of allowed class names; entries that are no array are not required.
    static void addMonitorToAd(const std::shared_ptr<GADInternalNativeAd>& ad,
                               const std::optional<platform::Value::Dictionary>& requiredAssets,
                               bool shouldCheckAssetViewability);
    static std::shared_ptr<GADRTBNativeImpressionMonitor> make(const std::shared_ptr<GADInternalNativeAd>& ad,
                                                               const std::optional<platform::Value::Dictionary>& requiredAssets,
                                                               bool shouldCheckAssetViewability);

private:
    GADRTBNativeImpressionMonitor() = default;
    void checkRequiredAssets(const std::shared_ptr<GADInternalNativeAd>& ad, const GADNotification& trackView);
    void requiredAssetsArePresent(const std::shared_ptr<GADInternalNativeAd>& ad);
    void viewBecameVisible(const std::shared_ptr<GADInternalNativeAd>& ad);
    void recordAssetBecameVisible(const std::string& assetName, const std::shared_ptr<GADInternalNativeAd>& ad);
    bool allRequiredAssetsViewable() const;
    void maybePingImpression(const std::shared_ptr<GADInternalNativeAd>& ad);

    GADObserverCollection observers_;
    std::atomic<bool> didPostImpression_{false};
    bool hasRequiredAssets_ = false;
    bool adViewVisible_ = false;
    bool shouldCheckAssetViewability_ = false;
    std::weak_ptr<GADInternalNativeAd> weakAd_;
    std::optional<platform::Value::Dictionary> requiredAssets_;
    std::map<std::string, bool> requiredAssetViewabilityStatus_;
};
