#pragma once
// The SDK's banner around a view made by another network's code: a fluid container of the
// configuration's container size holding a sized view with the network's view, and the banner
// ad that owns them, measured as any banner. Main thread only.

#include <memory>

#include "platform/foundation/Value.h"

namespace platform {
class UIView;
}
class GADBannerAd;
class GADEventContext;
class GADFluidContainerAdView;
class GADSizedAdView;
class GADTargeting;

struct GADMediatedBanner {
    std::shared_ptr<GADBannerAd> ad;
    std::shared_ptr<GADFluidContainerAdView> container;
    std::shared_ptr<GADSizedAdView> sizedView;
};

// The views and the ad; the caller adds its renderer to the ad as the first monitor and then
// the standard monitors.
GADMediatedBanner GADMakeMediatedBannerViews(const platform::Value::Dictionary& adConfiguration,
                                             const std::shared_ptr<GADEventContext>& context,
                                             const std::shared_ptr<GADTargeting>& targeting,
                                             const std::shared_ptr<platform::UIView>& view);
// The standard monitors (with the network's view) and the banner-view monitors (with the container).
void GADAddMediatedBannerMonitors(const GADMediatedBanner& banner, const std::shared_ptr<platform::UIView>& view,
                                  const platform::Value::Dictionary& adConfiguration);
