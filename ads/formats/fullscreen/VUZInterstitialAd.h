#pragma once
// The ad-manager interstitial: the interstitial's load steps, handing over a VUZInterstitialAd.

#include "ads/formats/fullscreen/GADInterstitialAd.h"

class VUZInterstitialAd : public GADInterstitialAd {
public:
    using LoadCompletion = std::function<void(std::shared_ptr<VUZInterstitialAd>, std::optional<platform::Error>)>;

    // The request may be null; the caller's request is never changed.
    static void loadWithAdManagerAdUnitID(const std::string& adUnitID, const std::shared_ptr<const GADRequest>& request,
                                          LoadCompletion completionHandler);
    static std::shared_ptr<VUZInterstitialAd> make(std::shared_ptr<GADFullScreenAd> fullScreenAd);

private:
    explicit VUZInterstitialAd(std::shared_ptr<GADFullScreenAd> fullScreenAd);
};
