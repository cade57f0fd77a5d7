#pragma once
// What the application hears about a unified native ad, and the delegate of clicks that it
// confirms itself. Each callback is optional: a delegate says which ones it implements, and only
// those are called (after the public-API log line).

#include <memory>
#include <optional>
#include <string>

class GADNativeAd;

enum class GADNativeAdCallback {
    WillPresentScreen,
    WillDismissScreen,
    DidDismissScreen,
    DidRecordClick,
    DidRecordSwipeGestureClick,
    DidRecordImpression,
    IsMuted,
};

class GADNativeAdDelegate {
public:
    virtual ~GADNativeAdDelegate() = default;
    virtual bool respondsTo(GADNativeAdCallback callback) const = 0;

    virtual void nativeAdWillPresentScreen(GADNativeAd&) {}
    virtual void nativeAdWillDismissScreen(GADNativeAd&) {}
    virtual void nativeAdDidDismissScreen(GADNativeAd&) {}
    virtual void nativeAdDidRecordClick(GADNativeAd&) {}
    virtual void nativeAdDidRecordSwipeGestureClick(GADNativeAd&) {}
    virtual void nativeAdDidRecordImpression(GADNativeAd&) {}
    virtual void nativeAdIsMuted(GADNativeAd&) {}
};

class GADNativeAdUnconfirmedClickDelegate {
public:
    virtual ~GADNativeAdUnconfirmedClickDelegate() = default;
    virtual void nativeAdDidReceiveUnconfirmedClickOnAssetID(GADNativeAd& ad, const std::optional<std::string>& assetID) = 0;
    virtual void nativeAdDidCancelUnconfirmedClick(GADNativeAd& ad) = 0;
};
