#pragma once
// The loaded form of one native ad, as a native renderer builds it and the ad loader wraps it in
// its public class: the asset source, the permissions the server granted (features), the views
// and script context rendering attached, and the state of an unconfirmed click.
//
// Contract:
//  - The ad type fixes the public class: "6" GADNativeAd, "3" GADCustomNativeAd, else none.
//  - The unconfirmed-click fields are read synchronously on a concurrent queue and written with
//    barrier blocks, so a read sees every write made before it, in order.
//  - Click-confirming view registration runs on the main thread; one view confirms clicks for at
//    most one ad, the last that registered it.
//  - The attached objects (assets, views, script context, icon) may be set and read from any
//    thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ads/native/ad/GADNativeAdAssetsDataSource.h"
#include "ads/native/ad/GADNativeAdFeatures.h"
#include "ads/request/load/GADAdContent.h"

namespace platform {
class DispatchQueue;
class UIView;
}  // namespace platform
class GADObserverCollection;
class GADOverlayView;
class GADNativeAssetViewTracker;
class GADNativeAdContext;

inline constexpr const char* kGADNativeAdTypeUnified = "6";
inline constexpr const char* kGADNativeAdTypeCustom = "3";
inline constexpr const char* kGADNativeAdPublicClassName = "GADNativeAd";
inline constexpr const char* kGADCustomNativeAdPublicClassName = "GADCustomNativeAd";

inline constexpr const char* kGADNativeAdTrackClickConfirmingViewDid =
    "com.zivire.mt.native-ad.track-click-confirming-view.did";
inline constexpr const char* kGADNativeAdUntrackClickConfirmingViewDid =
    "com.zivire.mt.native-ad.untrack-click-confirming-view.did";
inline constexpr const char* kGADClickConfirmingViewAssociateNativeAdDid =
    "com.zivire.mt.click-confirming-view.associate-native-ad.did";
inline constexpr const char* kGADClickConfirmingViewKey = "click_confirming_view";
inline constexpr const char* kGADNativeAdKey = "native_ad";

class GADInternalNativeAd : public GADAdContent {
public:
    GADInternalNativeAd(std::shared_ptr<GADEventContext> context, std::optional<std::string> adType,
                        GADNativeAdFeatures features,
                        std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider = nullptr);
    ~GADInternalNativeAd() override;

    // "3" or "6" for a configuration of type "native" whose "template_id" (string or number) is
    // one of them; none otherwise.
    static std::optional<std::string> adTypeFromSingleNativeAdConfiguration(const platform::Value::Dictionary& configuration);

    long adFormat() const override { return 3; }

    const std::optional<std::string>& adConfigurationAdType() const { return adType_; }
    const GADNativeAdFeatures& nativeAdFeatures() const { return features_; }
    // The registered name of the public class; empty when there is none.
    virtual std::string publicAdClass() const { return publicAdClass_; }
    // True when the assets carry a media content.
    virtual bool hasInternalMediaContent() const;

    std::shared_ptr<GADOverlayView> overlayView() const;
    void setOverlayView(std::shared_ptr<GADOverlayView> view);
    std::shared_ptr<GADNativeAssetViewTracker> assetViewTracker() const;
    void setAssetViewTracker(std::shared_ptr<GADNativeAssetViewTracker> tracker);
    std::shared_ptr<GADNativeAdContext> nativeAdContext() const;
    void setNativeAdContext(std::shared_ptr<GADNativeAdContext> context);
    std::shared_ptr<GADNativeAdImage> adChoicesIcon() const;
    void setAdChoicesIcon(std::shared_ptr<GADNativeAdImage> icon);
    std::shared_ptr<platform::UIView> watermarkView() const;
    void setWatermarkView(std::shared_ptr<platform::UIView> view);
    std::shared_ptr<GADNativeAdAssetsDataSource> assets() const;
    void setAssets(std::shared_ptr<GADNativeAdAssetsDataSource> assets);
    std::shared_ptr<platform::UIView> clickConfirmingView() const;

    bool viewAwareAPIUsed() const { return viewAwareAPIUsed_.load(); }
    void setViewAwareAPIUsed(bool used) { viewAwareAPIUsed_.store(used); }
    bool customOnePointFiveClickImplementedByPublisher() const {
        return customOnePointFiveClickImplementedByPublisher_.load();
    }
    void setCustomOnePointFiveClickImplementedByPublisher(bool implemented) {
        customOnePointFiveClickImplementedByPublisher_.store(implemented);
    }
    bool customClickGestureEnabledByPublisher() const { return customClickGestureEnabledByPublisher_.load(); }
    void setCustomClickGestureEnabledByPublisher(bool enabled) { customClickGestureEnabledByPublisher_.store(enabled); }

    bool clickConfirmationRequired() const;
    void setClickConfirmationRequired(bool required);
    double unconfirmedClickTimestamp() const;
    void setUnconfirmedClickTimestamp(double secondsSince1970);
    std::optional<std::string> unconfirmedClickIdentifier() const;
    void setUnconfirmedClickIdentifier(std::optional<std::string> identifier);

    // The assets have both mute reasons and a default mute URL.
    bool customMuteThisAdAvailable() const;
    bool isCustomOnePointFiveClickEnabled() const;
    bool isCustomClickGestureEnabled() const;

    void registerClickConfirmingView(const std::shared_ptr<platform::UIView>& view);
    void unregisterClickConfirmingView();
    // Forgets the pending click and the view that would confirm it.
    void resetUnconfirmedClick();
    // Seconds since the pending click; 0 when none is pending.
    double confirmationClickTimeInterval() const;

private:
    void registerClickConfirmingViewOnMainThread(const std::shared_ptr<platform::UIView>& view);
    void unregisterClickConfirmingViewOnMainThread();
    void handleAssociatedNativeAd(const std::shared_ptr<platform::Object>& view,
                                  const std::shared_ptr<GADInternalNativeAd>& otherAd);

    std::unique_ptr<GADObserverCollection> clickConfirmingViewObservers_;  // main thread
    std::shared_ptr<platform::DispatchQueue> concurrentQueue_;
    std::atomic<bool> viewAwareAPIUsed_{false};
    std::atomic<bool> customOnePointFiveClickImplementedByPublisher_{false};
    bool clickConfirmationRequired_ = false;                    // concurrent queue
    double unconfirmedClickTimestamp_ = 0;                      // concurrent queue
    std::optional<std::string> unconfirmedClickIdentifier_;     // concurrent queue
    std::atomic<bool> customClickGestureEnabledByPublisher_{false};
    const std::optional<std::string> adType_;
    const GADNativeAdFeatures features_;
    const std::string publicAdClass_;

    mutable std::mutex attachedLock_;
    std::shared_ptr<GADOverlayView> overlayView_;
    std::shared_ptr<GADNativeAssetViewTracker> assetViewTracker_;
    std::shared_ptr<GADNativeAdContext> nativeAdContext_;
    std::shared_ptr<GADNativeAdImage> adChoicesIcon_;
    std::weak_ptr<platform::UIView> clickConfirmingView_;
    std::shared_ptr<platform::UIView> watermarkView_;
    std::shared_ptr<GADNativeAdAssetsDataSource> assets_;
};
