/*
 * Carries an adapter's load result back to the requester and posts its later events with the
 * loaded ad as sender. The request is stored first, a subclass loads and calls loadAd and
 * complete, and each report then looks the ad up again through the weak pointer. The completion
 * handler is guarded by lock_ and the click flag is atomic; the other fields have no guard and
 * rely on being set before events arrive.
 */
#include "ads/mediation/render/GADRTBMediationRenderer.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/mediation/render/GADMediationNotifications.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/render/GADServerTransaction.h"

void GADRTBMediationRenderer::renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                                          const platform::Value::Dictionary& adConfiguration,
                                                          GADRenderCompletion completionHandler) {
    // These three fields are written without the lock, so they must be in place before a load that
    // reads them on another thread begins. The transaction is dereferenced and must not be null.
    transaction_ = transaction;
    adConfiguration_ = adConfiguration;
    context_ = GADMediationAdContext(*transaction);
    std::lock_guard guard(lock_);
    renderCompletionHandler_ = std::move(completionHandler);
}

void GADRTBMediationRenderer::complete(std::optional<GADAds> ads, std::optional<GADErrors> errors,
                                       const GADAdRenderingMetadata& metadata) {
    GADRenderCompletion completion;
    {
        std::lock_guard guard(lock_);
        // A loaded ad owns the renderer: kept past the load, a completion that holds the ad (as
        // the rendering bundle's results do) would keep the ad alive for ever.
        completion = ads ? std::move(renderCompletionHandler_) : renderCompletionHandler_;
        // A moved-from function may still hold its target, so it is emptied explicitly. An error
        // leaves the handler stored.
        if (ads) renderCompletionHandler_ = nullptr;
    }
    // Called with the lock released: lock_ is not recursive, so a handler that led back into
    // complete would deadlock. After a success the stored handler is empty and further calls do
    // nothing.
    if (completion) completion(std::move(ads), std::move(errors), metadata);
}

void GADRTBMediationRenderer::loadAd(const std::shared_ptr<GADAdContent>& ad) {
    adContent_ = ad;
    // shared_from_this() needs a shared_ptr that already owns the renderer, so this cannot run
    // from a constructor.
    ad->addMonitor(std::static_pointer_cast<GADRTBMediationRenderer>(shared_from_this()));
}

void GADRTBMediationRenderer::reportImpression() {
    GADPostNotification(kGADMediationAdapterImpressionNotification, adContent());
}

void GADRTBMediationRenderer::reportClick() {
    GADPostNotification(kGADAdapterClickNotification, adContent());
    pingClickURLsWithoutDelegateCallbackOnce();
}

void GADRTBMediationRenderer::pingClickURLsWithoutDelegateCallbackOnce() {
    // exchange returns the former value: of two clicks arriving at once on different threads, one
    // reads false and posts, the other reads true and stops.
    if (clickEventReceived_.exchange(true)) return;
    GADPostNotification(kGADClickNotification, adContent(), platform::Value::Dictionary{{"sc", platform::Value(true)}});
}

void GADRTBMediationRenderer::willPresentFullScreenView() {
    GADPostNotificationOnMainThread(kGADAdPresentWillNotification, adContent());
}

void GADRTBMediationRenderer::didFailToPresentWithError(const platform::Error&) {}

void GADRTBMediationRenderer::willDismissFullScreenView() {
    GADPostNotificationOnMainThread(kGADPresenterDismissWillNotification, adContent());
}

void GADRTBMediationRenderer::didDismissFullScreenView() {
    GADPostNotificationOnMainThread(kGADPresenterDismissDidNotification, adContent());
}
