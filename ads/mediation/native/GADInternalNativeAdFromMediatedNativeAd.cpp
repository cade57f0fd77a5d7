/*
 * Wraps an adapter's native ad object in the SDK's own native ad type, so that later code can
 * treat it like an ad the SDK loaded itself.
 */
#include "ads/mediation/native/GADInternalNativeAdFromMediatedNativeAd.h"

#include "ads/core/events/GADEventContext.h"
#include "ads/mediation/native/GADMediatedNativeAdAssets.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAd.h"
#include "ads/native/ad/GADInternalNativeAd.h"

std::shared_ptr<GADInternalNativeAd> GADInternalNativeAdFromMediatedNativeAd(
    const std::shared_ptr<platform::Object>& mediatedNativeAd, const std::shared_ptr<GADEventContext>& parentContext,
    GADNativeAdFeatures features, std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider) {
    auto unified = std::dynamic_pointer_cast<GADMediatedUnifiedNativeAd>(mediatedNativeAd);
    // The cast gives null both for a null object and for one of another type, so either ends here
    // before a child context is made.
    if (!unified) return nullptr;
    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::make(parentContext, "ad"),
                                                    std::string(kGADNativeAdTypeUnified), std::move(features),
                                                    std::move(rootViewControllerProvider));
    // The asset source takes over the strong reference, so the adapter's object lives as long as
    // these assets do.
    ad->setAssets(std::make_shared<GADMediatedNativeAdAssets>(std::move(unified)));
    return ad;
}
