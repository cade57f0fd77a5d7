/*
 * Loads one interstitial through a custom event and later shows it through the same object.
 * requestAd starts the load, and the receive and fail callbacks both end in completeLoad, which
 * lets the first of them answer the render. On success the renderer itself becomes the presenter
 * of the new full-screen content, so present() comes back here and passes the call on to the
 * custom event. The remaining callbacks become notifications about that content, which the base
 * holds weakly.
 */
#include "ads/mediation/render/GADCustomEventInterstitialAdRenderer.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "ads/mediation/render/GADMediationNotifications.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "platform/foundation/ClassRegistry.h"

void GADCustomEventInterstitialAdRenderer::registerClass() {
    platform::ClassRegistry::shared().registerClass<GADCustomEventInterstitialAdRenderer>(
        kGADCustomEventInterstitialAdRendererClassName);
}

const char* GADCustomEventInterstitialAdRenderer::deprecationFormat() const {
    return "<Zivire> %@ is utilizing the deprecated GADCustomEventInterstitial protocol. Use "
           "GADMediationInterstitialAd and GADMediationAdapter instead.";
}

bool GADCustomEventInterstitialAdRenderer::requestAd(const std::string& className,
                                                     const std::optional<std::string>& parameter,
                                                     const std::optional<std::string>& label,
                                                     std::shared_ptr<const GADCustomEventRequest> request) {
    customEvent_ = GADCreateAdapterInstance<GADCustomEventInterstitial>(className);
    if (!customEvent_) return false;
    // Set before the request, since the custom event may answer while the request call is still
    // running.
    customEvent_->setDelegate(std::static_pointer_cast<GADCustomEventInterstitialAdRenderer>(shared_from_this()));
    customEvent_->requestInterstitialAdWithParameter(parameter, label, std::move(request));
    return true;
}

// Decides the load from the first report. A receive with a null custom event arrives as false with
// no error and fails with "Invalid interstitial."; a receive and then a failure loads the ad and
// then invalidates it; two failures answer once, and the second finds no content to invalidate.
void GADCustomEventInterstitialAdRenderer::completeLoad(bool receivedCustomEvent,
                                                        const std::optional<platform::Error>& error) {
    // exchange() makes test and set one step, so of two callbacks on different threads one alone
    // gets false and goes on.
    if (adLoadCompleted_.exchange(true)) {
        if (error) {
            if (auto content = loadedAd()) GADPostNotification(kGADAdInvalidatedNotification, content);
        }
        return;
    }
    if (error || !receivedCustomEvent) {
        completeDecidedLoad(std::nullopt, GADErrors{error.value_or(GADInternalErrorWithCode(1, "Invalid interstitial."))});
        return;
    }
    auto self = std::static_pointer_cast<GADCustomEventInterstitialAdRenderer>(shared_from_this());
    auto content = std::make_shared<GADFullScreenAdContent>(GADMediationAdContext(*transaction_), 1,
                                                            std::static_pointer_cast<GADAdPresenting>(self));
    // The content is recorded and its monitors are added before the completion runs, as the
    // completion may put the ad to use at once.
    setLoadedAd(content);
    GADAddStandardAdMonitors(content, nullptr, "interstitial", adConfiguration_, nullptr);
    completeDecidedLoad(GADAds{content}, std::nullopt);
}

void GADCustomEventInterstitialAdRenderer::customEventInterstitialDidReceiveAd(GADCustomEventInterstitial* customEvent) {
    completeLoad(customEvent != nullptr, std::nullopt);
}

void GADCustomEventInterstitialAdRenderer::customEventInterstitialDidFailAd(GADCustomEventInterstitial&,
                                                                            const std::optional<platform::Error>& error) {
    completeLoad(false, error.value_or(GADInternalErrorWithCode(1, "Mediation error.")));
}

void GADCustomEventInterstitialAdRenderer::customEventInterstitialWasClicked(GADCustomEventInterstitial&) {
    postAdapterClickAndReportClick();
}

void GADCustomEventInterstitialAdRenderer::customEventInterstitialWillPresent(GADCustomEventInterstitial&) {
    // One strong pointer serves both notifications, so the content can't go away between them.
    auto content = loadedAd();
    if (!content) return;
    GADPostNotification(kGADOnePixelImpressionNotification, content);
    GADPostNotificationOnMainThread(kGADAdPresentWillNotification, content);
}

void GADCustomEventInterstitialAdRenderer::customEventInterstitialWillDismiss(GADCustomEventInterstitial&) {
    GADPostNotificationOnMainThread(kGADPresenterDismissWillNotification, loadedAd());
}

void GADCustomEventInterstitialAdRenderer::customEventInterstitialDidDismiss(GADCustomEventInterstitial&) {
    GADPostNotificationOnMainThread(kGADPresenterDismissDidNotification, loadedAd());
}

void GADCustomEventInterstitialAdRenderer::customEventInterstitialDidReceiveAdObject(GADCustomEventInterstitial& customEvent,
                                                                                     std::shared_ptr<platform::Object>) {
    GADLogErrorEventWithFormat(nullptr, "Custom event %@ is using deprecated API %s", customEventClassName(),
                               std::string("-[GADCustomEventInterstitialAdRenderer customEventInterstitial:didReceiveAd:]"));
    // The ad object is dropped; the address of a reference is not null, so this path counts as a
    // received custom event.
    customEventInterstitialDidReceiveAd(&customEvent);
}

void GADCustomEventInterstitialAdRenderer::customEventInterstitialWillLeaveApplication(GADCustomEventInterstitial&) {
    reportClickAndLeaveApplication();
}

bool GADCustomEventInterstitialAdRenderer::canPresentFromViewController(const std::shared_ptr<platform::UIViewController>&,
                                                                        platform::Error*) {
    // Presentation is not refused here and error stays untouched; present() checks that there is
    // something to show.
    return true;
}

void GADCustomEventInterstitialAdRenderer::present() {
    auto content = loadedAd();
    // Nothing is shown once the content is gone, even if the custom event is still held.
    if (!content || !customEvent_) return;
    const auto& provider = content->rootViewControllerProvider();
    auto controller = provider ? provider->publisherProvidedViewControllerOrTopViewController() : nullptr;
    GADCallAdapter([&] { customEvent_->presentFromRootViewController(controller); });
}
