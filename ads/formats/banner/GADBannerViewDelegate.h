#pragma once
// What the application implements to hear from a banner view. Every callback is optional and
// runs on the main thread.

#include <optional>
#include <string>

#include "ads/formats/banner/GADAdSize.h"
#include "ads/formats/events/GADAppEventDelegate.h"
#include "platform/foundation/Error.h"

class GADBannerView;

class GADBannerViewDelegate {
public:
    virtual ~GADBannerViewDelegate() = default;
    virtual void bannerViewDidReceiveAd(GADBannerView&) {}
    virtual void bannerViewDidFailToReceiveAdWithError(GADBannerView&, const platform::Error&) {}
    virtual void bannerViewDidRecordImpression(GADBannerView&) {}
    virtual void bannerViewDidRecordClick(GADBannerView&) {}
    virtual void bannerViewWillPresentScreen(GADBannerView&) {}
    virtual void bannerViewWillDismissScreen(GADBannerView&) {}
    virtual void bannerViewDidDismissScreen(GADBannerView&) {}
};

class GADAdSizeDelegate {
public:
    virtual ~GADAdSizeDelegate() = default;
    virtual void adViewWillChangeAdSizeTo(GADBannerView& view, const GADAdSize& size) = 0;
};

// What the engine inside a banner view tells the view that owns it.
class GADInternalBannerViewDelegate {
public:
    virtual ~GADInternalBannerViewDelegate() = default;
    virtual void bannerViewDidReceiveAd() = 0;
    virtual void bannerViewDidFailToReceiveAdWithError(const platform::Error& error) = 0;
    virtual void bannerViewDidRecordImpression() = 0;
    virtual void bannerViewDidRecordClick() = 0;
    virtual void bannerViewWillPresentScreen() = 0;
    virtual void bannerViewWillDismissScreen() = 0;
    virtual void bannerViewDidDismissScreen() = 0;
    virtual void adViewDidReceiveAppEvent(const std::string& name, const std::optional<std::string>& info) = 0;
    virtual void adViewIntrinsicContentSizeDidChange() = 0;
};
