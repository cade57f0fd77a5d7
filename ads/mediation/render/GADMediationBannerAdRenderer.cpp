/*
 * Turns the first view a legacy adapter delivers into a loaded banner and later views into
 * refreshes of it. The adapter is asked for the size given by the server response; its first view
 * builds the SDK's views and answers the render. The weak sizedView_, guarded by viewLock_, tells
 * the two cases apart: while it is alive, a new view goes into it. Full-screen callbacks become
 * notifications about the loaded ad.
 */
#include "ads/mediation/render/GADMediationBannerAdRenderer.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/mediation/render/GADMediatedBanner.h"
#include "ads/mediation/render/GADMediationNotifications.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "ads/mediation/render/GADMediationSizeChangeMonitor.h"
#include "ads/render/renderers/GADServerResponseSizes.h"
#include "ads/render/views/GADFluidContainerAdView.h"
#include "ads/render/views/GADSizedAdView.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

void GADMediationBannerAdRenderer::registerClass() {
    platform::ClassRegistry::shared().registerClass<GADMediationBannerAdRenderer>(kGADMediationBannerAdRendererClassName);
}

const char* GADMediationBannerAdRenderer::formatSelector() const { return kGADGetBannerSelector; }

void GADMediationBannerAdRenderer::requestAd(GADMAdNetworkAdapter& adapter) {
    adapter.getBannerWithSize(GADAdSizeFromServerResponse(adConfiguration_));
}

void GADMediationBannerAdRenderer::adapterDidReceiveAdView(GADMAdNetworkAdapter&, std::shared_ptr<platform::UIView> view) {
    // A null view counts as a failure in both cases: before the load it fails the render, and
    // during a refresh it invalidates the banner already loaded.
    if (!view) {
        failLoad(GADInternalErrorWithCode(1, "Invalid mediation view."));
        return;
    }
    std::shared_ptr<GADSizedAdView> sizedView;
    {
        // The lock covers just the copy of the pointer. loadWithAdView takes it inside a block on
        // the main queue, so holding it across the sync below could deadlock.
        std::lock_guard guard(viewLock_);
        sizedView = sizedView_.lock();
    }
    if (!sizedView) {
        loadWithAdView(view);
        return;
    }
    auto ad = loadedAd();
    // Synchronous, so the view is in place before the refresh notification goes out, and the
    // captured references stay valid.
    platform::DispatchQueue::main()->sync([&] { sizedView->mediationBannerInnerRefreshWithView(view); });
    GADPostNotification(kGADMediationBannerRefreshNotification, ad);
}

void GADMediationBannerAdRenderer::loadWithAdView(const std::shared_ptr<platform::UIView>& view) {
    auto self = std::static_pointer_cast<GADMediationBannerAdRenderer>(shared_from_this());
    std::shared_ptr<GADBannerAd> bannerAd;
    // Views are built on the main queue; waiting for the block guarantees that bannerAd is set
    // when the render is answered below.
    platform::DispatchQueue::main()->sync([&] {
        const GADMediatedBanner banner =
            GADMakeMediatedBannerViews(adConfiguration_, GADMediationAdContext(*transaction_), targeting(), view);
        {
            std::lock_guard guard(viewLock_);
            sizedView_ = banner.sizedView;
        }
        bannerAd = banner.ad;
        setLoadedAd(bannerAd);
        // The renderer holds the ad and the sized view weakly, so registering it with the ad makes
        // no ownership cycle through those members.
        bannerAd->addMonitor(self);
        GADAddMediatedBannerMonitors(banner, view, adConfiguration_);
        GADMediationSizeChangeMonitor::addMonitorToAd(bannerAd, banner.container, banner.sizedView, adapter_);
    });
    completeOnce(GADAds{bannerAd}, std::nullopt);
}

void GADMediationBannerAdRenderer::adapterWillPresentFullScreenModal(GADMAdNetworkAdapter&) {
    // Opening a modal counts as a click. The base posts the click once, so an adapter that also
    // reports it does not add a second.
    reportClick();
    GADPostNotificationOnMainThread(kGADAdPresentWillNotification, loadedAd());
}

void GADMediationBannerAdRenderer::adapterWillDismissFullScreenModal(GADMAdNetworkAdapter&) {
    GADPostNotificationOnMainThread(kGADPresenterDismissWillNotification, loadedAd());
}

void GADMediationBannerAdRenderer::adapterDidDismissFullScreenModal(GADMAdNetworkAdapter&) {
    GADPostNotificationOnMainThread(kGADPresenterDismissDidNotification, loadedAd());
}
