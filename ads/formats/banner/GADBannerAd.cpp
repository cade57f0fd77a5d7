/*
 * Holds a loaded banner's view and video controller and hands both to the main thread when the ad
 * is destroyed.
 */
#include "ads/formats/banner/GADBannerAd.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "platform/ui/kit/UIView.h"

GADBannerAd::GADBannerAd(std::shared_ptr<GADEventContext> context, std::shared_ptr<platform::UIView> adView,
                         std::shared_ptr<GADAdVideoController> videoController, bool isFluid, bool isCollapsible)
    : GADAdContent(std::move(context)),
      adView_(std::move(adView)),
      videoController_(std::move(videoController)),
      isFluid_(isFluid),
      isCollapsible_(isCollapsible) {}

GADBannerAd::GADBannerAd(std::shared_ptr<GADEventContext> context, std::shared_ptr<platform::UIView> adView,
                         std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider)
    : GADAdContent(std::move(context), std::move(rootViewControllerProvider)), adView_(std::move(adView)) {}

// The members move into the closure, so the references outlive this object until the main thread
// runs it. Capturing `this` instead would leave the closure with a destroyed ad.
GADBannerAd::~GADBannerAd() {
    // Views are never released off the main thread.
    GADRunOnMainThread([adView = std::move(adView_), videoController = std::move(videoController_)]() mutable {
        adView.reset();
        videoController.reset();
    });
}
