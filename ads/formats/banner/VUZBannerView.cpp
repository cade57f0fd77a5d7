#include "ads/formats/banner/VUZBannerView.h"

#include "ads/formats/banner/GADInternalBannerView.h"

std::shared_ptr<VUZBannerView> VUZBannerView::make(const GADAdSize& adSize, platform::CGPoint origin) {
    std::shared_ptr<VUZBannerView> view(new VUZBannerView(adSize, origin));
    commonInit(view);
    return view;
}

std::shared_ptr<VUZBannerView> VUZBannerView::makeWithAd(const GADAdSize& adSize, const std::shared_ptr<GADBannerAd>& ad,
                                                         const std::shared_ptr<const GADResponseInfo>& responseInfo) {
    auto view = make(adSize);
    view->bannerView()->loadAd(ad, responseInfo, std::nullopt, nullptr);
    return view;
}

void VUZBannerView::setValidAdSizes(platform::Value::Array sizes) {
    validAdSizes_ = sizes;
    bannerView()->setValidAdSizes(std::move(sizes));
}
