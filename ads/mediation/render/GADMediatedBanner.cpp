/*
 * Builds the SDK's banner views around a view that came from a network, then attaches the
 * measuring monitors to the ad. The two steps are separate calls: the struct the first returns is
 * the input of the second, and the caller can add a monitor of its own in between.
 */
#include "ads/mediation/render/GADMediatedBanner.h"

#include "ads/formats/banner/GADBannerAd.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/render/renderers/GADServerResponseSizes.h"
#include "ads/render/views/GADFluidContainerAdView.h"
#include "ads/render/views/GADSizedAdView.h"
#include "ads/request/load/GADTargeting.h"
#include "platform/ui/kit/UIView.h"

GADMediatedBanner GADMakeMediatedBannerViews(const platform::Value::Dictionary& adConfiguration,
                                             const std::shared_ptr<GADEventContext>& context,
                                             const std::shared_ptr<GADTargeting>& targeting,
                                             const std::shared_ptr<platform::UIView>& view) {
    GADMediatedBanner banner;
    // One size serves both the container's frame and the sized view, so the two start out equal.
    // The view is dereferenced here and must not be null.
    const platform::CGSize size = GADContainerSizeForView(adConfiguration, *view);
    banner.container =
        platform::UIView::make<GADFluidContainerAdView>(platform::CGRectMake(0, 0, size.width, size.height), context);
    // The order follows the dependencies: the ad takes the container, the sized view takes the ad,
    // and the container receives the sized view last. Without targeting the ad gets a null view
    // controller provider.
    banner.ad = std::make_shared<GADBannerAd>(context, banner.container,
                                              targeting ? targeting->rootViewControllerProvider() : nullptr);
    banner.sizedView = GADSizedAdView::make(view, size, context, banner.ad);
    banner.container->setView(banner.sizedView);
    return banner;
}

void GADAddMediatedBannerMonitors(const GADMediatedBanner& banner, const std::shared_ptr<platform::UIView>& view,
                                  const platform::Value::Dictionary& adConfiguration) {
    GADAddStandardAdMonitors(banner.ad, view, "banner", adConfiguration, nullptr);
    GADAddBannerViewMonitors(banner.ad, nullptr, banner.container, adConfiguration);
}
