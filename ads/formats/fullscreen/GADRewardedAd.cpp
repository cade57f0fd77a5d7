/*
 * Loads rewarded ads through the shared full-screen loader and gives the application a typed
 * wrapper around each loaded engine. Both load paths share one format and one completion adapter,
 * and the preload functions ask the shared cache instead.
 */
#include "ads/formats/fullscreen/GADRewardedAd.h"

#include "ads/formats/fullscreen/GADFullScreenAdLoading.h"
#include "ads/formats/fullscreen/GADFullScreenClassRegistration.h"
#include "ads/request/preload/GADPreloadCache.h"

namespace {

const GADFullScreenFormat kFormat{"rewarded", "block_stack_ri", true};

// Adapts the typed handler to the engine's: a loaded engine is wrapped, a null one stays null, and
// the error passes through unchanged.
GADFullScreenAd::LoadCompletion wrapping(GADRewardedAd::LoadCompletion completion) {
    return [completion](std::shared_ptr<GADFullScreenAd> ad, std::optional<platform::Error> error) {
        completion(ad ? GADRewardedAd::make(ad) : nullptr, error);
    };
}

}  // namespace

GADRewardedAd::GADRewardedAd(std::shared_ptr<GADFullScreenAd> fullScreenAd) : GADRewardBasedPublicAd(std::move(fullScreenAd), "GADRewardedAd") {}

std::shared_ptr<GADRewardedAd> GADRewardedAd::make(std::shared_ptr<GADFullScreenAd> fullScreenAd) {
    return wrapRewarded(std::shared_ptr<GADRewardedAd>(new GADRewardedAd(std::move(fullScreenAd))));
}

void GADRewardedAd::registerClass() {
    GADRegisterFullScreenAdClass(
        "GADRewardedAd", typeid(GADRewardedAd),
        [](const std::string& adUnitID, const std::shared_ptr<GADRequest>& request, GADFullScreenAdLoadCompletion done) {
            loadWithAdUnitID(adUnitID, request, [done](std::shared_ptr<GADRewardedAd> ad,
                                                       std::optional<platform::Error> error) { done(ad, error); });
        });
}

void GADRewardedAd::loadWithAdUnitID(const std::string& adUnitID, const std::shared_ptr<const GADRequest>& request,
                             LoadCompletion completionHandler) {
    // Registration comes before the load, so the class name is known by the time the loader runs;
    // loading from a response string does not register.
    registerClass();
    // A missing handler is passed on as an empty function, because wrapping it would give a
    // non-empty one that throws when called.
    GADLoadFullScreenAd(adUnitID, request, kFormat, completionHandler ? wrapping(completionHandler) : nullptr);
}

void GADRewardedAd::loadWithAdResponseString(const std::string& adResponseString, LoadCompletion completionHandler) {
    GADLoadFullScreenAdWithResponseString(adResponseString, kFormat,
                                          completionHandler ? wrapping(completionHandler) : nullptr);
}

bool GADRewardedAd::isPreloadedAdAvailable(const std::string& adUnitID) {
    return GADPreloadCache::sharedInstance()->isAdAvailable(adUnitID, GADAdFormatRewarded);
}

std::shared_ptr<GADRewardedAd> GADRewardedAd::preloadedAdWithAdUnitID(const std::string& adUnitID) {
    // The cast yields null both when the cache returns nothing and when it returns an ad of
    // another class.
    return std::dynamic_pointer_cast<GADRewardedAd>(GADPreloadCache::sharedInstance()->rewardedAdWithAdUnitID(adUnitID));
}
