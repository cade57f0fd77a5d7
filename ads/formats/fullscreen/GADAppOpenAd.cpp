/*
 * Offers app-open ads to the application as a typed front to the shared full-screen loading,
 * preload cache and presentation code. Both load methods pass kFormat and an adapted completion to
 * the common loader, and make() turns the GADFullScreenAd that comes back into a GADAppOpenAd. The
 * preload methods ask the shared cache instead and start no load here. Presentation is forwarded
 * to the wrapped ad.
 */
#include "ads/formats/fullscreen/GADAppOpenAd.h"

#include "ads/formats/fullscreen/GADFullScreenAdLoading.h"
#include "ads/formats/fullscreen/GADFullScreenClassRegistration.h"
#include "ads/request/preload/GADPreloadCache.h"

namespace {

const GADFullScreenFormat kFormat{"app_open_ad", "block_stack_a", false};

// Adapts the typed handler to the loader's general one. A failed load has no ad, so null is passed
// on with the error rather than a wrapper around nothing.
GADFullScreenAd::LoadCompletion wrapping(GADAppOpenAd::LoadCompletion completion) {
    return [completion](std::shared_ptr<GADFullScreenAd> ad, std::optional<platform::Error> error) {
        completion(ad ? GADAppOpenAd::make(ad) : nullptr, error);
    };
}

}  // namespace

GADAppOpenAd::GADAppOpenAd(std::shared_ptr<GADFullScreenAd> fullScreenAd) : GADFullScreenPublicAd(std::move(fullScreenAd), "GADAppOpenAd") {}

std::shared_ptr<GADAppOpenAd> GADAppOpenAd::make(std::shared_ptr<GADFullScreenAd> fullScreenAd) {
    return wrap(std::shared_ptr<GADAppOpenAd>(new GADAppOpenAd(std::move(fullScreenAd))));
}

void GADAppOpenAd::registerClass() {
    GADRegisterFullScreenAdClass(
        "GADAppOpenAd", typeid(GADAppOpenAd),
        [](const std::string& adUnitID, const std::shared_ptr<GADRequest>& request, GADFullScreenAdLoadCompletion done) {
            loadWithAdUnitID(adUnitID, request, [done](std::shared_ptr<GADAppOpenAd> ad,
                                                       std::optional<platform::Error> error) { done(ad, error); });
        });
}

void GADAppOpenAd::loadWithAdUnitID(const std::string& adUnitID, const std::shared_ptr<const GADRequest>& request,
                             LoadCompletion completionHandler) {
    registerClass();
    // An empty handler stays null: wrapping it would give a callable that looks valid and throws
    // std::bad_function_call when it is called.
    GADLoadFullScreenAd(adUnitID, request, kFormat, completionHandler ? wrapping(completionHandler) : nullptr);
}

void GADAppOpenAd::loadWithAdResponseString(const std::string& adResponseString, LoadCompletion completionHandler) {
    GADLoadFullScreenAdWithResponseString(adResponseString, kFormat,
                                          completionHandler ? wrapping(completionHandler) : nullptr);
}

bool GADAppOpenAd::isPreloadedAdAvailable(const std::string& adUnitID) {
    return GADPreloadCache::sharedInstance()->isAdAvailable(adUnitID, GADAdFormatAppOpen);
}

std::shared_ptr<GADAppOpenAd> GADAppOpenAd::preloadedAdWithAdUnitID(const std::string& adUnitID) {
    // The cast gives null both when the cache returns nothing and when the object is of another
    // class.
    return std::dynamic_pointer_cast<GADAppOpenAd>(GADPreloadCache::sharedInstance()->appOpenAdWithAdUnitID(adUnitID));
}

void GADAppOpenAd::presentFromRootViewController(const std::shared_ptr<platform::UIViewController>& rootViewController) {
    fullScreenAd_->presentFromRootViewController(rootViewController, nullptr);
}
