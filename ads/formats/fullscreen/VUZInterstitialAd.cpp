/*
 * Passes an ad-unit load to the shared full-screen loader and gives the loaded ad back to the
 * caller as a VUZInterstitialAd built by make.
 */
#include "ads/formats/fullscreen/VUZInterstitialAd.h"

#include "ads/formats/fullscreen/GADFullScreenAdLoading.h"

VUZInterstitialAd::VUZInterstitialAd(std::shared_ptr<GADFullScreenAd> fullScreenAd)
    : GADInterstitialAd(std::move(fullScreenAd), "VUZInterstitialAd") {}

std::shared_ptr<VUZInterstitialAd> VUZInterstitialAd::make(std::shared_ptr<GADFullScreenAd> fullScreenAd) {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<VUZInterstitialAd> ad(new VUZInterstitialAd(std::move(fullScreenAd)));
    attach(ad);
    return ad;
}

void VUZInterstitialAd::loadWithAdManagerAdUnitID(const std::string& adUnitID,
                                                  const std::shared_ptr<const GADRequest>& request,
                                                  LoadCompletion completionHandler) {
    GADFullScreenAd::LoadCompletion wrapping;
    // An empty completion leaves the wrapper empty as well, since calling an empty std::function
    // would throw. A null ad stays null and is not wrapped.
    if (completionHandler) {
        wrapping = [completionHandler](std::shared_ptr<GADFullScreenAd> ad, std::optional<platform::Error> error) {
            completionHandler(ad ? make(ad) : nullptr, error);
        };
    }
    GADLoadFullScreenAd(adUnitID, request, {"interstitial", "block_stack_ri", false}, wrapping);
}
