/*
 * Loads a native ad through a custom event and converts the object it delivers into the SDK's
 * native ad. requestAd passes the request's ad types and loader options along; the receive
 * callback asks the custom event whether it handles impressions and clicks, builds the ad and
 * answers through completeOnce, as the fail callback does. Two flags work together: adReceived_
 * lets one delivered object be converted, and adLoadCompleted_ lets one outcome answer the render.
 */
#include "ads/mediation/render/GADCustomEventNativeAdRenderer.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "ads/mediation/render/GADMediatedNativeAdLoading.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/options/GADAdLoaderOptionsFromMediationDictionary.h"
#include "ads/request/load/GADTargeting.h"
#include "platform/foundation/ClassRegistry.h"

void GADCustomEventNativeAdRenderer::registerClass() {
    platform::ClassRegistry::shared().registerClass<GADCustomEventNativeAdRenderer>(kGADCustomEventNativeAdRendererClassName);
}

const char* GADCustomEventNativeAdRenderer::deprecationFormat() const {
    return "<Zivire> %@ is utilizing the deprecated GADCustomEventNativeAd protocol. Use GADMediationNativeAd and "
           "GADMediationAdapter instead.";
}

bool GADCustomEventNativeAdRenderer::requestAd(const std::string& className, const std::optional<std::string>& parameter,
                                               const std::optional<std::string>&,
                                               std::shared_ptr<const GADCustomEventRequest> request) {
    customEvent_ = GADCreateAdapterInstance<GADCustomEventNativeAd>(className);
    if (!customEvent_) return false;
    // Comes before the request, so that an answer given during the request call reaches the
    // renderer.
    customEvent_->setDelegate(std::static_pointer_cast<GADCustomEventNativeAdRenderer>(shared_from_this()));
    auto requestTargeting = targeting();
    std::vector<std::string> adTypes;
    // Without targeting or ad types the custom event gets an empty list.
    if (requestTargeting && requestTargeting->nativeAdTypes()) {
        adTypes.assign(requestTargeting->nativeAdTypes()->begin(), requestTargeting->nativeAdTypes()->end());
    }
    // This request call takes no label, and missing loader options become an empty vector. No ad
    // is loaded yet, so the controller lookup gets null for it and has the targeting alone to go
    // by.
    customEvent_->requestNativeAdWithParameter(
        parameter, std::move(request), adTypes,
        GADAdLoaderOptionsFromMediationDictionary(adConfiguration_).value_or(std::vector<std::shared_ptr<GADAdLoaderOptions>>{}),
        GADMediationPresentingViewController(nullptr, requestTargeting));
    return true;
}

void GADCustomEventNativeAdRenderer::completeOnce(std::optional<GADAds> ads, std::optional<GADErrors> errors) {
    // A receive and a failure can race; the one that sets the flag first answers, and the other's
    // ads or errors are discarded.
    if (adLoadCompleted_.exchange(true)) return;
    completeDecidedLoad(std::move(ads), std::move(errors));
}

void GADCustomEventNativeAdRenderer::customEventNativeAdDidReceiveMediatedUnifiedNativeAd(
    GADCustomEventNativeAd& customEvent, std::shared_ptr<platform::Object> nativeAd) {
    // Checked before the conversion, so a second object is dropped without building an ad for it.
    if (adReceived_.exchange(true)) return;
    GADMediatedNativeAdHandling handling;
    GADCallAdapter([&] {
        handling.impressions = customEvent.handlesUserImpressions();
        handling.clicks = customEvent.handlesUserClicks();
    });
    // Unlike a legacy adapter's, a custom event's native ad gets no native options.
    auto loaded = GADLoadMediatedNativeAd(nativeAd, *transaction_, adConfiguration_,
                                          GADNativeAdFeatures(adConfiguration_, platform::Value::Dictionary{}),
                                          std::static_pointer_cast<GADAdRendering>(shared_from_this()), handling);
    if (!loaded) {
        completeOnce(std::nullopt, GADErrors{loaded.error()});
        return;
    }
    // Comes before the answer, so that loadedAd() is already set when the completion runs.
    setLoadedAd(*loaded);
    completeOnce(GADAds{*loaded}, std::nullopt);
}

void GADCustomEventNativeAdRenderer::customEventNativeAdDidFailToLoadWithError(GADCustomEventNativeAd&,
                                                                               const std::optional<platform::Error>& error) {
    completeOnce(std::nullopt, GADErrors{error.value_or(GADInternalErrorWithCode(1, "Mediation error."))});
}
