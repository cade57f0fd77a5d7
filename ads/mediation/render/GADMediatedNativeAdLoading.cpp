/*
 * Converts the native ad object handed over by a network into the SDK's internal native ad and
 * attaches what listens to it. Both failures, a null object and one that cannot be converted,
 * return before any monitor is made; after them the function runs through to the finished ad. The
 * flags for what the network counts itself decide which of the SDK's own counting is left out.
 */
#include "ads/mediation/render/GADMediatedNativeAdLoading.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/measure/visibility/GADAdVisibilityMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/mediation/native/GADInternalNativeAdFromMediatedNativeAd.h"
#include "ads/mediation/native/GADMediatedNativeAdMonitor.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAd.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/tracking/GADNativeAdViewMonitor.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADAdRendering.h"

platform::Result<std::shared_ptr<GADInternalNativeAd>> GADLoadMediatedNativeAd(
    const std::shared_ptr<platform::Object>& mediatedNativeAd, const GADServerTransaction& transaction,
    const platform::Value::Dictionary& adConfiguration, GADNativeAdFeatures features,
    const std::shared_ptr<GADAdRendering>& renderer, GADMediatedNativeAdHandling handledByNetwork) {
    if (!mediatedNativeAd) return GADInternalErrorWithCode(1, "Invalid mediated native ad.");
    auto targeting = GADMediationTargeting(transaction);
    auto ad = GADInternalNativeAdFromMediatedNativeAd(mediatedNativeAd, GADMediationRequestContext(transaction),
                                                      std::move(features),
                                                      targeting ? targeting->rootViewControllerProvider() : nullptr);
    if (!ad) return GADInternalErrorWithCode(1, "Mediated native ad does not conform to any expected protocol.");
    ad->addMonitor(renderer);
    // The result is not used here, unlike the monitors below, which are passed to addMonitor.
    GADMediatedNativeAdMonitor::make(ad, std::dynamic_pointer_cast<GADMediatedUnifiedNativeAd>(mediatedNativeAd),
                                     handledByNetwork.impressions, handledByNetwork.clicks);
    GADAddStandardAdMonitors(ad, nullptr, "native", adConfiguration, nullptr);
    // Kept in a local because the ad view monitor below needs this same object, so it has to be
    // made first.
    auto viewVisibilityMonitor = GADViewVisibilityMonitor::make(nullptr, ad);
    ad->addMonitor(viewVisibilityMonitor);
    ad->addMonitor(GADAdVisibilityMonitor::make(ad, ad));
    ad->addMonitor(GADNativeAdViewMonitor::make(ad, !handledByNetwork.clicks, ad->assets()->mediaContent(),
                                                viewVisibilityMonitor, platform::Value::Dictionary{}));
    // With impressions true and clicks false, for example, this monitor is left out while the ad
    // view monitor above still receives true for its click argument.
    if (!handledByNetwork.impressions) ad->addMonitor(GADOnePixelImpressionMonitor::make(ad));
    return ad;
}
