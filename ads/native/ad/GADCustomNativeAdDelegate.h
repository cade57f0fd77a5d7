#pragma once
// What the application hears about a custom native ad. Each callback is optional: a delegate
// says which ones it implements, and only those are called (after the public-API log line).

class GADCustomNativeAd;

enum class GADCustomNativeAdCallback { WillPresentScreen, WillDismissScreen, DidDismissScreen, DidRecordClick, DidRecordImpression };

class GADCustomNativeAdDelegate {
public:
    virtual ~GADCustomNativeAdDelegate() = default;
    virtual bool respondsTo(GADCustomNativeAdCallback callback) const = 0;

    virtual void customNativeAdWillPresentScreen(GADCustomNativeAd&) {}
    virtual void customNativeAdWillDismissScreen(GADCustomNativeAd&) {}
    virtual void customNativeAdDidDismissScreen(GADCustomNativeAd&) {}
    virtual void customNativeAdDidRecordClick(GADCustomNativeAd&) {}
    virtual void customNativeAdDidRecordImpression(GADCustomNativeAd&) {}
};
