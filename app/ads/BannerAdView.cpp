/*
 * Builds the banner view for the declarative host, wires it up and leaves its first request with
 * AdRequestGate, while the coordinator prints how each load ended.
 */
#include "app/ads/BannerAdView.h"

#include "ads/formats/banner/GADBannerView.h"
#include "ads/request/load/GADRequest.h"
#include "app/ads/AdConfig.h"
#include "app/ads/AdRequestGate.h"
#include "app/config/ConsoleLine.h"
#include "app/screens/RootViewController.h"

namespace app {

void BannerAdView::Coordinator::bannerViewDidReceiveAd(GADBannerView&) { printConsoleLine(kBannerLoadedLine); }

void BannerAdView::Coordinator::bannerViewDidFailToReceiveAdWithError(GADBannerView&, const platform::Error& error) {
    printConsoleLine(kBannerFailedPrefix + error.localizedDescription());
}

std::shared_ptr<platform::UIView> BannerAdView::makeUIView(std::shared_ptr<void>& coordinator) {
    auto banner = GADBannerView::make(GADAdSizeBanner);
    banner->setAccessibilityIdentifier(kBannerIdentifier);
    // The identifier is set before this return, so the empty slot can still be found by it.
    if (!AdConfig::adsEnabled()) return banner;
    banner->setAdUnitID(adUnitID);
    // The banner holds its delegate weakly; the host keeps the coordinator for the view's life.
    auto delegate = std::make_shared<Coordinator>(*this);
    coordinator = delegate;
    banner->setDelegate(delegate);
    if (auto root = rootViewController()) banner->setRootViewController(root);
    // With the gate already open this runs inside the call, so the ad unit and delegate have to be
    // set above. The weak reference keeps a waiting request from holding on to a banner that has
    // gone.
    AdRequestGate::whenOpen([weak = std::weak_ptr<GADBannerView>(banner)] {
        if (auto banner = weak.lock()) banner->loadRequest(std::make_shared<GADRequest>());
    });
    return banner;
}

void BannerAdView::updateUIView(platform::UIView&, std::shared_ptr<void>&) {}

platform::declarative::View BannerAdView::view() const {
    return platform::declarative::RepresentableView<GADBannerView>(*this);
}

}  // namespace app
