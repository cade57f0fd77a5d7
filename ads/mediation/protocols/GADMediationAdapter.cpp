/*
 * Supplies the default load bodies, so an adapter overrides only the formats it serves. A default
 * ignores its configuration and at once completes with a null ad and an error naming the selector,
 * which keeps a caller from waiting for an answer that would not come. The completion runs on the
 * calling thread before the load method returns, so a caller must not hold a lock that its
 * completion also takes.
 */
#include "ads/mediation/protocols/GADMediationAdapter.h"

#include <string>

#include "ads/core/errors/GADErrors.h"

// The selector must not be null, as it is appended to a string. For kGADLoadAppOpenSelector the
// text becomes "Adapter does not implement loadAppOpenAdForAdConfiguration:completionHandler:".
platform::Error GADMediationAdapterNotImplementedError(const char* selector) {
    return GADInternalErrorWithCode(1, std::string("Adapter does not implement ") + selector);
}

void GADMediationAdapter::loadBannerForAdConfiguration(std::shared_ptr<GADMediationBannerAdConfiguration>,
                                                       GADMediationBannerLoadCompletionHandler completionHandler) {
    // Calling an empty std::function would throw, hence the test. The returned event delegate is
    // dropped because there is no ad to report on.
    if (completionHandler) completionHandler(nullptr, GADMediationAdapterNotImplementedError(kGADLoadBannerSelector));
}

void GADMediationAdapter::loadInterstitialForAdConfiguration(
    std::shared_ptr<GADMediationInterstitialAdConfiguration>,
    GADMediationInterstitialLoadCompletionHandler completionHandler) {
    if (completionHandler) {
        completionHandler(nullptr, GADMediationAdapterNotImplementedError(kGADLoadInterstitialSelector));
    }
}

void GADMediationAdapter::loadRewardedAdForAdConfiguration(std::shared_ptr<GADMediationRewardedAdConfiguration>,
                                                           GADMediationRewardedLoadCompletionHandler completionHandler) {
    if (completionHandler) completionHandler(nullptr, GADMediationAdapterNotImplementedError(kGADLoadRewardedSelector));
}

void GADMediationAdapter::loadRewardedInterstitialAdForAdConfiguration(
    std::shared_ptr<GADMediationRewardedAdConfiguration>, GADMediationRewardedLoadCompletionHandler completionHandler) {
    // Rewarded interstitials share the configuration and handler types of rewarded ads, so only
    // the selector in the error tells the two apart.
    if (completionHandler) {
        completionHandler(nullptr, GADMediationAdapterNotImplementedError(kGADLoadRewardedInterstitialSelector));
    }
}

void GADMediationAdapter::loadNativeAdForAdConfiguration(std::shared_ptr<GADMediationNativeAdConfiguration>,
                                                         GADMediationNativeLoadCompletionHandler completionHandler) {
    if (completionHandler) completionHandler(nullptr, GADMediationAdapterNotImplementedError(kGADLoadNativeSelector));
}

void GADMediationAdapter::loadAppOpenAdForAdConfiguration(std::shared_ptr<GADMediationAppOpenAdConfiguration>,
                                                          GADMediationAppOpenLoadCompletionHandler completionHandler) {
    if (completionHandler) completionHandler(nullptr, GADMediationAdapterNotImplementedError(kGADLoadAppOpenSelector));
}
