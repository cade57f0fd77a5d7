#pragma once
// The banner view of the ad loader: wraps a banner ad that was already loaded, with the sizes
// the application accepts.

#include <memory>

#include "ads/formats/banner/GADBannerView.h"

class GADBannerAd;

class VUZBannerView : public GADBannerView {
public:
    static std::shared_ptr<VUZBannerView> make(const GADAdSize& adSize, platform::CGPoint origin = {0, 0});
    // The ad is shown at once, without a delegate callback.
    static std::shared_ptr<VUZBannerView> makeWithAd(const GADAdSize& adSize, const std::shared_ptr<GADBannerAd>& ad,
                                                     const std::shared_ptr<const GADResponseInfo>& responseInfo);
    const platform::Value::Array& validAdSizes() const { return validAdSizes_; }
    void setValidAdSizes(platform::Value::Array sizes);

private:
    using GADBannerView::GADBannerView;
    platform::Value::Array validAdSizes_;
};
