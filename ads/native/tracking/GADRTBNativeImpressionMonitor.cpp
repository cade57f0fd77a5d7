/*
 * Holds back a native ad's impression until three conditions are met: the required assets passed
 * their class check, the ad was reported visible, and each watched asset view was reported
 * visible. Notifications bring these facts in any order; each handler records its fact and then
 * calls the same gate, which posts at most once. A later report of not visible does not undo an
 * earlier one, so the views need not be visible at the same moment. The asset check runs again for
 * each track-view notification of the ad.
 */
#include "ads/native/tracking/GADRTBNativeImpressionMonitor.h"

#include "ads/core/events/GADNativeAdTrackViewNotification.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/measure/visibility/GADAdVisibilityMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/tracking/GADAssetViewsObject.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/tracking/GADViewClassNames.h"
#include "ads/native/views/GADNativeAssetNames.h"
#include "platform/core/DispatchQueue.h"

using namespace platform;

namespace {

std::shared_ptr<UIView> viewNamed(const GADNativeAssetViewTracker::NamedViews& views, const std::string& name) {
    for (const auto& [assetName, view] : views) {
        if (assetName == name) return view;
    }
    return nullptr;
}

}  // namespace

void GADRTBNativeImpressionMonitor::addMonitorToAd(const std::shared_ptr<GADInternalNativeAd>& ad,
                                                   const std::optional<Value::Dictionary>& requiredAssets,
                                                   bool shouldCheckAssetViewability) {
    if (ad) ad->addMonitor(make(ad, requiredAssets, shouldCheckAssetViewability));
}

std::shared_ptr<GADRTBNativeImpressionMonitor> GADRTBNativeImpressionMonitor::make(
    const std::shared_ptr<GADInternalNativeAd>& ad, const std::optional<Value::Dictionary>& requiredAssets,
    bool shouldCheckAssetViewability) {
    std::shared_ptr<GADRTBNativeImpressionMonitor> monitor(new GADRTBNativeImpressionMonitor());
    monitor->weakAd_ = ad;
    monitor->requiredAssets_ = requiredAssets;
    monitor->shouldCheckAssetViewability_ = shouldCheckAssetViewability;
    std::weak_ptr<GADRTBNativeImpressionMonitor> weak = monitor;
    monitor->observers_.addObserverForName(kGADNativeAdTrackViewNotification, ad, nullptr, [weak](const GADNotification& n) {
        auto self = weak.lock();
        auto ad = self ? self->weakAd_.lock() : nullptr;
        if (ad) self->checkRequiredAssets(ad, n);
    });
    monitor->observers_.addObserverForName(kGADAdVisibilityChangedNotification, ad, nullptr, [weak](const GADNotification& n) {
        auto self = weak.lock();
        auto ad = self ? self->weakAd_.lock() : nullptr;
        if (ad && GADBoolForKey(&n.userInfo.dictionary(), "visible")) self->viewBecameVisible(ad);
    });
    return monitor;
}

void GADRTBNativeImpressionMonitor::checkRequiredAssets(const std::shared_ptr<GADInternalNativeAd>& ad,
                                                        const GADNotification& trackView) {
    // With no requirements given there is nothing to check, and as no views are watched the gate
    // then waits only for the ad to become visible.
    if (!requiredAssets_) {
        requiredAssetsArePresent(ad);
        return;
    }
    // A name registered both ways counts with its non-clickable view.
    GADNativeAssetViewTracker::NamedViews views;
    if (auto nonclickable = trackView.userInfoObject<GADAssetViewsObject>(kGADNativeAdNonclickableAssetViewsKey)) {
        views = nonclickable->views();
    }
    if (auto clickable = trackView.userInfoObject<GADAssetViewsObject>(kGADNativeAdClickableAssetViewsKey)) {
        for (const auto& entry : clickable->views()) {
            if (!viewNamed(views, entry.first)) views.push_back(entry);
        }
    }
    const bool watchViewability = GADSettings::sharedInstance()->boolForKey("check_native_asset_viewability") &&
                                  shouldCheckAssetViewability_;
    std::weak_ptr<GADRTBNativeImpressionMonitor> weak = shared_from_this();
    for (const auto& [name, classes] : *requiredAssets_) {
        const auto* classNames = classes.asArray();
        if (!classNames) continue;
        auto view = viewNamed(views, name);
        std::shared_ptr<UIView> examined = view;
        if (view && name == kGADNativeMediaViewAsset) {
            // Without GADMediaView in the class list, the requirement is taken to mean the content
            // inside the media view. For a list holding just UIImageView, the view returned by the
            // media content is tested, not its container; a view that is no GADMediaView, or one
            // without content, leaves nothing to test and so fails.
            const bool mediaViewAllowed = std::any_of(classNames->begin(), classNames->end(), [](const Value& c) {
                return c.isString() && c.stringValue() == "GADMediaView";
            });
            if (!mediaViewAllowed) {
                auto mediaView = std::dynamic_pointer_cast<GADMediaView>(view);
                auto content = mediaView ? mediaView->internalMediaContent() : nullptr;
                examined = content ? content->mediaView() : nullptr;
            }
        }
        // A missing asset and a wrong class end up the same here: examined is null or no name
        // matches. An empty class list matches nothing, so it fails even when the view is present.
        const bool allowed = examined && std::any_of(classNames->begin(), classNames->end(), [&](const Value& c) {
                                 return c.isString() && GADViewIsKindOfClassNamed(*examined, c.stringValue());
                             });
        if (!allowed) {
            // The first failure ends the check, so one track-view notification reports at most one
            // error and the assets after it are not looked at.
            GADPostNotification(kGADNativeRequiredAssetErrorNotification, ad);
            return;
        }
        if (!watchViewability) continue;
        // The false entry goes in before the gate is called below, so the impression waits for
        // this asset. Viewability is watched on the registered view, even when the class test
        // looked at the content inside it.
        requiredAssetViewabilityStatus_[name] = false;
        ad->addMonitor(GADViewVisibilityMonitor::make(view, view));
        std::string assetName = name;
        observers_.addObserverForName(kGADViewViewabilityChangedNotification, view, OperationQueue::mainQueue(),
                                      [weak, assetName](const GADNotification& n) {
                                          auto self = weak.lock();
                                          auto ad = self ? self->weakAd_.lock() : nullptr;
                                          if (ad && GADBoolForKey(&n.userInfo.dictionary(), "visible")) {
                                              self->recordAssetBecameVisible(assetName, ad);
                                          }
                                      });
    }
    // Reached only when no entry failed, which includes an empty dictionary.
    requiredAssetsArePresent(ad);
}

void GADRTBNativeImpressionMonitor::requiredAssetsArePresent(const std::shared_ptr<GADInternalNativeAd>& ad) {
    hasRequiredAssets_ = true;
    maybePingImpression(ad);
}

void GADRTBNativeImpressionMonitor::viewBecameVisible(const std::shared_ptr<GADInternalNativeAd>& ad) {
    adViewVisible_ = true;
    maybePingImpression(ad);
}

void GADRTBNativeImpressionMonitor::recordAssetBecameVisible(const std::string& assetName,
                                                             const std::shared_ptr<GADInternalNativeAd>& ad) {
    // With two watched assets, the first one seen leaves the map at true and false and the gate
    // stays shut; the second opens it if the ad has been visible too.
    requiredAssetViewabilityStatus_[assetName] = true;
    maybePingImpression(ad);
}

bool GADRTBNativeImpressionMonitor::allRequiredAssetsViewable() const {
    return std::all_of(requiredAssetViewabilityStatus_.begin(), requiredAssetViewabilityStatus_.end(),
                       [](const auto& entry) { return entry.second; });
}

void GADRTBNativeImpressionMonitor::maybePingImpression(const std::shared_ptr<GADInternalNativeAd>& ad) {
    if (!hasRequiredAssets_ || !adViewVisible_ || !allRequiredAssetsViewable()) return;
    // exchange returns the old value, so only the first caller past the gate goes on to post. The
    // flag is set after the conditions are tested, since an early call would otherwise use up the
    // single post.
    if (didPostImpression_.exchange(true)) return;
    GADPostNotification(kGADOnePixelImpressionNotification, ad);
}
