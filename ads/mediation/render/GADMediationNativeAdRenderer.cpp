/*
 * Turns a legacy adapter's native ad object into a loaded native ad and answers the render with
 * it. The request passes the ad types from the targeting and the loader options from the
 * configuration. When the adapter reports an ad, its answers about who handles impressions and
 * clicks are gathered first, because the conversion takes them as input, and the outcome goes
 * through completeOnce() either as an ad or as an error.
 */
#include "ads/mediation/render/GADMediationNativeAdRenderer.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/mediation/render/GADMediatedNativeAdLoading.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/options/GADAdLoaderOptionsFromMediationDictionary.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADConfigurationValues.h"
#include "platform/foundation/ClassRegistry.h"

void GADMediationNativeAdRenderer::registerClass() {
    platform::ClassRegistry::shared().registerClass<GADMediationNativeAdRenderer>(kGADMediationNativeAdRendererClassName);
}

const char* GADMediationNativeAdRenderer::formatSelector() const { return kGADGetNativeAdSelector; }

void GADMediationNativeAdRenderer::requestAd(GADMAdNetworkAdapter& adapter) {
    std::vector<std::string> adTypes;
    // Without targeting, or without ad types in it, the list stays empty and the adapter is still
    // asked.
    if (auto requestTargeting = targeting(); requestTargeting && requestTargeting->nativeAdTypes()) {
        adTypes.assign(requestTargeting->nativeAdTypes()->begin(), requestTargeting->nativeAdTypes()->end());
    }
    // Options that cannot be read from the configuration become an empty list, so the request goes
    // out either way.
    adapter.getNativeAdWithAdTypes(adTypes, GADAdLoaderOptionsFromMediationDictionary(adConfiguration_).value_or(
                                                std::vector<std::shared_ptr<GADAdLoaderOptions>>{}));
}

void GADMediationNativeAdRenderer::adapterDidReceiveMediatedUnifiedNativeAd(GADMAdNetworkAdapter& adapter,
                                                                            std::shared_ptr<platform::Object> nativeAd) {
    // exchange() sets the flag and returns its old value in one step: of two reports, even on
    // different threads, the first gets false and goes on, the second gets true and returns. The
    // flag stays set when the conversion below fails, so a later ad is not tried in its place.
    if (adReceived_.exchange(true)) return;
    GADMediatedNativeAdHandling handling;
    GADCallAdapter([&] {
        // An adapter that gives no answer counts as not handling impressions or clicks itself.
        handling.impressions = adapter.handlesUserImpressions().value_or(false);
        handling.clicks = adapter.handlesUserClicks().value_or(false);
    });
    const platform::Value::Dictionary nativeOptions =
        GADConfigurationDictionary(GADConfigurationDictionary(adConfiguration_, "options"), "native");
    auto loaded = GADLoadMediatedNativeAd(nativeAd, *transaction_, adConfiguration_,
                                          GADNativeAdFeatures(adConfiguration_, nativeOptions),
                                          std::static_pointer_cast<GADAdRendering>(shared_from_this()), handling);
    // The error has to be dealt with before loaded is dereferenced below, since a failed
    // conversion holds no ad.
    if (!loaded) {
        completeOnce(std::nullopt, GADErrors{loaded.error()});
        return;
    }
    setLoadedAd(*loaded);
    // The ad is stored before the answer goes out and removed again if completeOnce() does not
    // take it, for example when a failure was answered first.
    if (!completeOnce(GADAds{*loaded}, std::nullopt)) setLoadedAd(nullptr);
}

// An adapter that fails without giving an error is reported with code 1 and "Mediation error.", so
// the completion gets an error in either case.
void GADMediationNativeAdRenderer::adapterDidFailAd(GADMAdNetworkAdapter&, const std::optional<platform::Error>& error) {
    // A native ad has nothing to invalidate: a failure after the load is not the render's.
    completeOnce(std::nullopt, GADErrors{error.value_or(GADInternalErrorWithCode(1, "Mediation error."))});
}

void GADMediationNativeAdRenderer::adapterDidGetAdClick(GADMAdNetworkAdapter&) {
    GADLogErrorEventWithFormat(nullptr, "Adapter calling didGetAdClick. Adapter : %@, Renderer: %@", adapterClass_.value_or(""),
                               std::string(rendererName()));
}

void GADMediationNativeAdRenderer::adapterWillLeaveApplication(GADMAdNetworkAdapter&) {
    GADLogErrorEventWithFormat(nullptr, "Adapter calling willLeaveApplication. Adapter : %@, Renderer: %@",
                               adapterClass_.value_or(""), std::string(rendererName()));
}
