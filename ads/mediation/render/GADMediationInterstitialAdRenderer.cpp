/*
 * Asks a legacy adapter for an interstitial, wraps the answer in a full-screen content that has
 * the renderer as its presenter, and shows it through the same adapter. The loaded content is the
 * shared state: the receive callback sets it, and presenting and the adapter's present and dismiss
 * callbacks read it back to know which ad they act for. Presenting therefore does nothing until an
 * ad has been received.
 */
#include "ads/mediation/render/GADMediationInterstitialAdRenderer.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "platform/foundation/ClassRegistry.h"

void GADMediationInterstitialAdRenderer::registerClass() {
    platform::ClassRegistry::shared().registerClass<GADMediationInterstitialAdRenderer>(
        kGADMediationInterstitialAdRendererClassName);
}

const char* GADMediationInterstitialAdRenderer::formatSelector() const { return kGADGetInterstitialSelector; }

void GADMediationInterstitialAdRenderer::requestAd(GADMAdNetworkAdapter& adapter) { adapter.getInterstitial(); }

void GADMediationInterstitialAdRenderer::adapterDidReceiveInterstitial(GADMAdNetworkAdapter&) {
    // A repeated report while a content is held is dropped, so a second ad cannot replace the
    // content already handed out.
    if (loadedAd()) return;
    // shared_from_this() needs the renderer to be owned by a shared_ptr already, and throws
    // otherwise.
    auto self = std::static_pointer_cast<GADMediationInterstitialAdRenderer>(shared_from_this());
    auto content = std::make_shared<GADFullScreenAdContent>(GADMediationAdContext(*transaction_), 1,
                                                            std::static_pointer_cast<GADAdPresenting>(self));
    GADAddStandardAdMonitors(content, nullptr, "interstitial", adConfiguration_, nullptr);
    // Known before the answer, so that a failure right after it invalidates this content.
    setLoadedAd(content);
    // A false result means this content was not taken as the render's answer, so it is let go
    // again and a later present() finds no ad.
    if (!completeOnce(GADAds{content}, std::nullopt)) setLoadedAd(nullptr);
}

std::shared_ptr<platform::UIViewController> GADMediationInterstitialAdRenderer::viewControllerForPresentingModalView() {
    auto content = loadedAd();
    return content && content->rootViewControllerProvider() ? content->rootViewControllerProvider()->topViewController()
                                                            : nullptr;
}

void GADMediationInterstitialAdRenderer::adapterWillPresentInterstitial(GADMAdNetworkAdapter&) {
    auto content = loadedAd();
    // The impression is signalled when the adapter is about to present, not at load, so an
    // interstitial that is loaded but not shown posts none from here.
    GADPostNotification(kGADOnePixelImpressionNotification, content);
    GADPostNotificationOnMainThread(kGADAdPresentWillNotification, content);
}

void GADMediationInterstitialAdRenderer::adapterWillDismissInterstitial(GADMAdNetworkAdapter&) {
    GADPostNotificationOnMainThread(kGADPresenterDismissWillNotification, loadedAd());
}

void GADMediationInterstitialAdRenderer::adapterDidDismissInterstitial(GADMAdNetworkAdapter&) {
    GADPostNotificationOnMainThread(kGADPresenterDismissDidNotification, loadedAd());
}

bool GADMediationInterstitialAdRenderer::canPresentFromViewController(const std::shared_ptr<platform::UIViewController>&,
                                                                      platform::Error*) {
    return true;
}

void GADMediationInterstitialAdRenderer::present() {
    auto content = loadedAd();
    if (!content || !adapter_) return;
    const auto& provider = content->rootViewControllerProvider();
    // The publisher's own view controller comes first here, while
    // viewControllerForPresentingModalView() asks for the top one. Without a provider the adapter
    // is still called, with a null controller.
    auto controller = provider ? provider->publisherProvidedViewControllerOrTopViewController() : nullptr;
    GADCallAdapter([&] { adapter_->presentInterstitialFromRootViewController(controller); });
}
