/*
 * Puts a typed interstitial in front of the shared full-screen engine: loading and presentation
 * are handed on, and each engine ad that loads is wrapped in this class before the application
 * sees it. Wrapping also connects the engine's app events to the wrapper, which passes them to the
 * application's weakly held delegate. Loading by ad unit registers the class first, so that the
 * preload cache can load it by name.
 */
#include "ads/formats/fullscreen/GADInterstitialAd.h"

#include "ads/formats/fullscreen/GADFullScreenAdLoading.h"
#include "ads/formats/fullscreen/GADFullScreenClassRegistration.h"
#include "ads/request/preload/GADPreloadCache.h"

namespace {

const GADFullScreenFormat kInterstitial{"interstitial", "block_stack_ri", false};

GADFullScreenAd::LoadCompletion wrapping(GADInterstitialAd::LoadCompletion completion) {
    // Calls the completion without a check, so callers wrap only a non-empty one. A failed load
    // gives a null wrapper and passes the error on unchanged.
    return [completion](std::shared_ptr<GADFullScreenAd> ad, std::optional<platform::Error> error) {
        completion(ad ? GADInterstitialAd::make(ad) : nullptr, error);
    };
}

}  // namespace

GADInterstitialAd::GADInterstitialAd(std::shared_ptr<GADFullScreenAd> fullScreenAd, std::string className)
    : GADFullScreenPublicAd(std::move(fullScreenAd), std::move(className)) {}

std::shared_ptr<GADInterstitialAd> GADInterstitialAd::make(std::shared_ptr<GADFullScreenAd> fullScreenAd) {
    std::shared_ptr<GADInterstitialAd> ad(new GADInterstitialAd(std::move(fullScreenAd), "GADInterstitialAd"));
    // The delegates are set with the shared pointer, which does not exist yet inside the
    // constructor, so this is a separate step after construction.
    attach(ad);
    return ad;
}

void GADInterstitialAd::attach(const std::shared_ptr<GADInterstitialAd>& ad) {
    wrap(ad);
    ad->fullScreenAd_->setFullScreenAppEventDelegate(ad);
}

void GADInterstitialAd::registerClass() {
    GADRegisterFullScreenAdClass(
        "GADInterstitialAd", typeid(GADInterstitialAd),
        [](const std::string& adUnitID, const std::shared_ptr<GADRequest>& request, GADFullScreenAdLoadCompletion done) {
            // The registered loader must report the base type, so this inner completion only
            // converts the typed pointer on its way out.
            loadWithAdUnitID(adUnitID, request, [done](std::shared_ptr<GADInterstitialAd> ad,
                                                       std::optional<platform::Error> error) { done(ad, error); });
        });
}

void GADInterstitialAd::loadWithAdUnitID(const std::string& adUnitID, const std::shared_ptr<const GADRequest>& request,
                                         LoadCompletion completionHandler) {
    registerClass();
    // An empty completion goes on as null; wrapped, it would look callable to the engine and throw
    // when invoked.
    GADLoadFullScreenAd(adUnitID, request, kInterstitial, completionHandler ? wrapping(completionHandler) : nullptr);
}

void GADInterstitialAd::loadWithAdResponseString(const std::string& adResponseString, LoadCompletion completionHandler) {
    GADLoadFullScreenAdWithResponseString(adResponseString, kInterstitial,
                                          completionHandler ? wrapping(completionHandler) : nullptr);
}

bool GADInterstitialAd::isPreloadedAdAvailable(const std::string& adUnitID) {
    return GADPreloadCache::sharedInstance()->isAdAvailable(adUnitID, GADAdFormatInterstitial);
}

std::shared_ptr<GADInterstitialAd> GADInterstitialAd::preloadedAdWithAdUnitID(const std::string& adUnitID) {
    // Null when the cache returns nothing or an object that is not of this class.
    return std::dynamic_pointer_cast<GADInterstitialAd>(
        GADPreloadCache::sharedInstance()->interstitialAdWithAdUnitID(adUnitID));
}

void GADInterstitialAd::presentFromRootViewController(
    const std::shared_ptr<platform::UIViewController>& rootViewController) {
    fullScreenAd_->presentFromRootViewController(rootViewController, nullptr);
}

void GADInterstitialAd::didReceiveAppEvent(GADFullScreenPresentingAd&, const std::optional<std::string>& name,
                                           const std::optional<std::string>& info) {
    if (auto delegate = appEventDelegate()) delegate->interstitialAdDidReceiveAppEvent(*this, name, info);
}
