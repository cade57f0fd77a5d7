#include "app/ads/BannerAdView.h"

#include "app/ads/AdConfig.h"

namespace app {

std::shared_ptr<platform::UIView> BannerAdView::makeUIView(std::shared_ptr<void>&) {
    auto banner = std::make_shared<platform::UIView>(platform::CGRectMake(0, 0, kBannerWidth, kBannerHeight));
    banner->setAccessibilityIdentifier(kBannerIdentifier);
    return banner;
}

void BannerAdView::updateUIView(platform::UIView&, std::shared_ptr<void>&) {}

platform::declarative::View BannerAdView::view() const {
    return platform::declarative::RepresentableView<platform::UIView>(*this);
}

}  // namespace app
