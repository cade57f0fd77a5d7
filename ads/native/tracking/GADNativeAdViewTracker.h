#pragma once
// The registry that pairs each internal native ad with at most one ad view, and each ad view
// with at most one ad, announcing every pairing ("com.zivire.mt.native-ad.track-view.did") and
// every unpairing ("com.zivire.mt.native-ad.untrack-view.did") with the ad as object. It keeps
// nobody alive: a pair whose ad or view goes away vanishes without a notice.
//
// Contract:
//  - With track_view_next_runloop on (the default) a registration runs on a later turn of the
//    main run loop, so that an application can finish connecting its asset views first.
//  - A removal runs at once. Made for the ad as a whole, it cancels every registration of the
//    ad still waiting to run; made by one view that gives the ad up, it cancels only the ad's
//    waiting registration into that view, and leaves a pairing with another view alone: the ad
//    may be moving on to another view in the same turn.
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ads/native/tracking/GADNativeAssetViewTracker.h"

class GADInternalNativeAd;
namespace platform {
class UIView;
}

inline constexpr const char* kGADNativeAdUntrackViewNotification = "com.zivire.mt.native-ad.untrack-view.did";
inline constexpr const char* kGADNativeAdClickableAssetViewsKey = "clickable_asset_views";
inline constexpr const char* kGADNativeAdNonclickableAssetViewsKey = "nonclickable_asset_views";

class GADNativeAdViewTracker : public std::enable_shared_from_this<GADNativeAdViewTracker> {
public:
    static const std::shared_ptr<GADNativeAdViewTracker>& sharedInstance();

    void registerAdView(const std::shared_ptr<platform::UIView>& adView,
                        const std::shared_ptr<GADNativeAssetViewTracker>& assetViewTracker,
                        const std::shared_ptr<GADInternalNativeAd>& nativeAd);
    void removeAdViewForNativeAd(const std::shared_ptr<GADInternalNativeAd>& nativeAd);
    // `adView` gives the ad up; null stands for a view that is already gone.
    void removeAdView(const std::shared_ptr<platform::UIView>& adView,
                      const std::shared_ptr<GADInternalNativeAd>& nativeAd);
    std::shared_ptr<platform::UIView> adViewForNativeAd(const std::shared_ptr<GADInternalNativeAd>& nativeAd) const;

private:
    struct Pair {
        std::weak_ptr<platform::UIView> view;
        std::weak_ptr<GADInternalNativeAd> ad;
    };
    struct Pending {
        std::weak_ptr<GADInternalNativeAd> ad;
        std::weak_ptr<platform::UIView> view;
        uint64_t id;
    };
    void registerAdViewInternal(const std::shared_ptr<platform::UIView>& adView,
                                const std::shared_ptr<GADNativeAssetViewTracker>& assetViewTracker,
                                const std::shared_ptr<GADInternalNativeAd>& nativeAd);
    void unpairAndAnnounce(const std::shared_ptr<GADInternalNativeAd>& nativeAd);
    std::shared_ptr<GADInternalNativeAd> adForView(const platform::UIView* view) const;
    void unpair(const platform::UIView* view, const GADInternalNativeAd* ad);
    void prune();

    std::vector<Pair> pairs_;
    std::vector<Pending> pending_;
    uint64_t nextPendingID_ = 0;
};
