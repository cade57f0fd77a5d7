#pragma once
// Counts a banner view's load outcomes. Kept apart from MRAIDWindowTest.h: the banner and the
// interstitial headers cannot be included together.

#include "ads/formats/banner/GADBannerView.h"

namespace mraide2e {

class BannerLoadDelegate : public GADBannerViewDelegate {
public:
    void bannerViewDidReceiveAd(GADBannerView&) override { ++received; }
    void bannerViewDidFailToReceiveAdWithError(GADBannerView&, const platform::Error&) override { ++failed; }
    int received = 0;
    int failed = 0;
};

}  // namespace mraide2e
