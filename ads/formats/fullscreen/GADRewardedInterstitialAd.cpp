/*
 * Loads rewarded interstitial ads through the shared full-screen loader and wraps each loaded
 * engine for the application. It follows the same load and completion path as the rewarded ad, but
 * registers no class and overrides the reading of the verification options.
 */
#include "ads/formats/fullscreen/GADRewardedInterstitialAd.h"

#include "ads/formats/fullscreen/GADFullScreenAdLoading.h"

namespace {

const GADFullScreenFormat kFormat{"rewarded_interstitial", "block_stack_ri", false};

// Wraps the engine only when there is one, so a failed load reaches the application as a null ad
// with the loader's error.
GADFullScreenAd::LoadCompletion wrapping(GADRewardedInterstitialAd::LoadCompletion completion) {
    return [completion](std::shared_ptr<GADFullScreenAd> ad, std::optional<platform::Error> error) {
        completion(ad ? GADRewardedInterstitialAd::make(ad) : nullptr, error);
    };
}

}  // namespace

GADRewardedInterstitialAd::GADRewardedInterstitialAd(std::shared_ptr<GADFullScreenAd> fullScreenAd) : GADRewardBasedPublicAd(std::move(fullScreenAd), "GADRewardedInterstitialAd") {}

std::shared_ptr<GADRewardedInterstitialAd> GADRewardedInterstitialAd::make(std::shared_ptr<GADFullScreenAd> fullScreenAd) {
    return wrapRewarded(std::shared_ptr<GADRewardedInterstitialAd>(new GADRewardedInterstitialAd(std::move(fullScreenAd))));
}

void GADRewardedInterstitialAd::loadWithAdUnitID(const std::string& adUnitID, const std::shared_ptr<const GADRequest>& request,
                             LoadCompletion completionHandler) {
    // An empty handler must stay empty, since the adapter would otherwise call it when the load
    // ends.
    GADLoadFullScreenAd(adUnitID, request, kFormat, completionHandler ? wrapping(completionHandler) : nullptr);
}

void GADRewardedInterstitialAd::loadWithAdResponseString(const std::string& adResponseString, LoadCompletion completionHandler) {
    GADLoadFullScreenAdWithResponseString(adResponseString, kFormat,
                                          completionHandler ? wrapping(completionHandler) : nullptr);
}

std::optional<GADServerSideVerificationOptions> GADRewardedInterstitialAd::serverSideVerificationOptions() const {
    // The first read stores empty options in the engine although this method is const, so later
    // reads of the engine see them too; options that were already set are left alone.
    if (!fullScreenAd_->serverSideVerificationOptions()) {
        fullScreenAd_->setServerSideVerificationOptions(GADServerSideVerificationOptions{});
    }
    return fullScreenAd_->serverSideVerificationOptions();
}
