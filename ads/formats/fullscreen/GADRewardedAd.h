#pragma once
// The application's rewarded ad: presented once, it calls the reward handler at its first grant.

#include "ads/formats/fullscreen/GADRewardBasedPublicAd.h"

class GADRequest;

class GADRewardedAd : public GADRewardBasedPublicAd {
public:
    using LoadCompletion = std::function<void(std::shared_ptr<GADRewardedAd>, std::optional<platform::Error>)>;

    // The request may be null; the caller's request is never changed.
    static void loadWithAdUnitID(const std::string& adUnitID, const std::shared_ptr<const GADRequest>& request,
                                 LoadCompletion completionHandler);
    static void loadWithAdResponseString(const std::string& adResponseString, LoadCompletion completionHandler);
    static bool isPreloadedAdAvailable(const std::string& adUnitID);
    static std::shared_ptr<GADRewardedAd> preloadedAdWithAdUnitID(const std::string& adUnitID);
    static std::shared_ptr<GADRewardedAd> make(std::shared_ptr<GADFullScreenAd> fullScreenAd);
    // Lets the preload cache load this class by name.
    static void registerClass();

private:
    explicit GADRewardedAd(std::shared_ptr<GADFullScreenAd> fullScreenAd);
};
