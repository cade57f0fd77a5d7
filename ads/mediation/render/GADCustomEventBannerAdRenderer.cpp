/*
 * Turns what a banner custom event reports into render answers and notifications. requestAd makes
 * the custom event, becomes its delegate and starts the request; from then on control comes back
 * through the delegate callbacks. A delivered view is wrapped in a banner ad on the main queue,
 * recorded as the loaded ad and handed to the completion, while a failure answers with an error.
 * Click, modal and leave callbacks act on the loaded ad, so they concern the banner delivered
 * last.
 */
#include "ads/mediation/render/GADCustomEventBannerAdRenderer.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "ads/mediation/render/GADMediatedBanner.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "ads/render/renderers/GADServerResponseSizes.h"
#include "ads/request/load/GADTargeting.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

void GADCustomEventBannerAdRenderer::registerClass() {
    platform::ClassRegistry::shared().registerClass<GADCustomEventBannerAdRenderer>(
        kGADCustomEventBannerAdRendererClassName);
}

const char* GADCustomEventBannerAdRenderer::deprecationFormat() const {
    return "<Zivire> %@ is utilizing the deprecated GADCustomEventBanner protocol. Use GADMediationBannerAd and "
           "GADMediationAdapter instead.";
}

bool GADCustomEventBannerAdRenderer::requestAd(const std::string& className, const std::optional<std::string>& parameter,
                                               const std::optional<std::string>& label,
                                               std::shared_ptr<const GADCustomEventRequest> request) {
    customEvent_ = GADCreateAdapterInstance<GADCustomEventBanner>(className);
    if (!customEvent_) return false;
    // The delegate is set before the request because a custom event may answer from inside the
    // request call. shared_from_this() needs the renderer to be owned by a shared_ptr already.
    customEvent_->setDelegate(std::static_pointer_cast<GADCustomEventBannerAdRenderer>(shared_from_this()));
    customEvent_->requestBannerAd(GADAdSizeFromServerResponse(adConfiguration_), parameter, label, std::move(request));
    return true;
}

void GADCustomEventBannerAdRenderer::customEventBannerDidReceiveAd(GADCustomEventBanner&,
                                                                   std::shared_ptr<platform::UIView> view) {
    // A null view answers with an internal error of code 1 and leaves the loaded ad as it was;
    // complete() keeps the completion, so a later view can still answer.
    if (!view) {
        complete(std::nullopt, GADErrors{GADInternalErrorWithCode(1, "Invalid mediation view.")});
        return;
    }
    auto self = std::static_pointer_cast<GADCustomEventBannerAdRenderer>(shared_from_this());
    std::shared_ptr<GADBannerAd> bannerAd;
    // The block captures locals by reference, which holds only because sync returns after the
    // block has run; bannerAd is then filled for the completion below.
    platform::DispatchQueue::main()->sync([&] {
        const GADMediatedBanner banner =
            GADMakeMediatedBannerViews(adConfiguration_, GADMediationAdContext(*transaction_), targeting(), view);
        bannerAd = banner.ad;
        // Recorded before the completion runs, so a callback set off by it already finds this ad;
        // it replaces the ad of an earlier view.
        setLoadedAd(bannerAd);
        bannerAd->addMonitor(self);
        GADAddMediatedBannerMonitors(banner, view, adConfiguration_);
    });
    // Each delivered view answers again, with a banner ad of its own.
    complete(GADAds{bannerAd}, std::nullopt);
}

void GADCustomEventBannerAdRenderer::customEventBannerDidFailAd(GADCustomEventBanner&,
                                                                const std::optional<platform::Error>& error) {
    complete(std::nullopt, GADErrors{error.value_or(GADInternalErrorWithCode(1, "Mediation error."))});
}

void GADCustomEventBannerAdRenderer::customEventBannerWasClicked(GADCustomEventBanner&) {
    postAdapterClickAndReportClick();
}

void GADCustomEventBannerAdRenderer::customEventBannerWillPresentModal(GADCustomEventBanner&) {
    // Showing a modal counts as a click. A click report followed by a modal still gives one click
    // notification, as reportClick() posts the first time only.
    reportClick();
    GADPostNotificationOnMainThread(kGADAdPresentWillNotification, loadedAd());
}

void GADCustomEventBannerAdRenderer::customEventBannerWillDismissModal(GADCustomEventBanner&) {
    GADPostNotificationOnMainThread(kGADPresenterDismissWillNotification, loadedAd());
}

void GADCustomEventBannerAdRenderer::customEventBannerDidDismissModal(GADCustomEventBanner&) {
    GADPostNotificationOnMainThread(kGADPresenterDismissDidNotification, loadedAd());
}

void GADCustomEventBannerAdRenderer::customEventBannerClickDidOccurInAd(GADCustomEventBanner& customEvent,
                                                                        std::shared_ptr<platform::UIView>) {
    GADLogErrorEventWithFormat(nullptr, "Custom event %@ is using deprecated API %s", customEventClassName(),
                               std::string("-[GADCustomEventBannerAdRenderer customEventBanner:clickDidOccurInAd:]"));
    customEventBannerWasClicked(customEvent);
}

void GADCustomEventBannerAdRenderer::customEventBannerWillLeaveApplication(GADCustomEventBanner&) {
    reportClickAndLeaveApplication();
}

std::shared_ptr<platform::UIViewController> GADCustomEventBannerAdRenderer::viewControllerForPresentingModalView() {
    return GADMediationPresentingViewController(loadedAd(), targeting());
}
