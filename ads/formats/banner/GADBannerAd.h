#pragma once
// A loaded banner: the container view that shows it, its video controller and whether it is
// fluid or collapsible. Its views are released on the main thread, wherever the ad goes.

#include <memory>

#include "ads/request/load/GADAdContent.h"

namespace platform {
class UIView;
}
class GADAdVideoController;

class GADBannerAd : public GADAdContent {
public:
    // First-party banners.
    GADBannerAd(std::shared_ptr<GADEventContext> context, std::shared_ptr<platform::UIView> adView,
                std::shared_ptr<GADAdVideoController> videoController, bool isFluid, bool isCollapsible);
    // Banners made elsewhere: neither fluid nor collapsible, and without a video controller.
    GADBannerAd(std::shared_ptr<GADEventContext> context, std::shared_ptr<platform::UIView> adView,
                std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider);
    ~GADBannerAd() override;

    const std::shared_ptr<platform::UIView>& adView() const { return adView_; }
    const std::shared_ptr<GADAdVideoController>& videoController() const { return videoController_; }
    bool isFluid() const { return isFluid_; }
    bool isCollapsible() const { return isCollapsible_; }
    long adFormat() const override { return 0; }

private:
    std::shared_ptr<platform::UIView> adView_;
    std::shared_ptr<GADAdVideoController> videoController_;
    bool isFluid_ = false;
    bool isCollapsible_ = false;
};
