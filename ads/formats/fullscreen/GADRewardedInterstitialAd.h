#pragma once
// The application's rewarded interstitial ad; it has no preloading.

#include "ads/formats/fullscreen/GADRewardBasedPublicAd.h"

class GADRequest;

class GADRewardedInterstitialAd : public GADRewardBasedPublicAd {
public:
    using LoadCompletion = std::function<void(std::shared_ptr<GADRewardedInterstitialAd>, std::optional<platform::Error>)>;

    // The request may be null; the caller's request is never changed.
    static void loadWithAdUnitID(const std::string& adUnitID, const std::shared_ptr<const GADRequest>& request,
                                 LoadCompletion completionHandler);
    static void loadWithAdResponseString(const std::string& adResponseString, LoadCompletion completionHandler);
    static std::shared_ptr<GADRewardedInterstitialAd> make(std::shared_ptr<GADFullScreenAd> fullScreenAd);
    // Never none: an engine without options is given empty ones first.
    std::optional<GADServerSideVerificationOptions> serverSideVerificationOptions() const override;

private:
    explicit GADRewardedInterstitialAd(std::shared_ptr<GADFullScreenAd> fullScreenAd);
};
