#pragma once
// The out-of-context tester's own full-screen controller: a white page with the SDK's close
// button at the top right that shows one banner view centred, or one native ad in the tester's
// native ad view below the close button. Pressing the close button dismisses it; once it has
// disappeared it lets go of the banner or native view, which leaves its view.
// Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/ui/kit/UIViewController.h"

class GADBannerView;
class GADCloseButton;
class GADCloseButtonMonitor;
class GADNativeAd;
class GADOutOfContextNativeAdView;

class GADOutOfContextAdViewController : public platform::UIViewController {
public:
    static std::shared_ptr<GADOutOfContextAdViewController> make();

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    // Resets, then shows the banner view centred.
    void configureWithBannerView(const std::shared_ptr<GADBannerView>& bannerView);
    // Resets, then shows the ad in a new native ad view: below the close button, within the
    // safe area's sides and bottom (margins from the settings), and sets the ad on it.
    void configureWithNativeAd(const std::shared_ptr<GADNativeAd>& nativeAd);
    void resetViewController();

    const std::shared_ptr<GADCloseButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<GADBannerView>& bannerView() const { return bannerView_; }
    const std::shared_ptr<GADOutOfContextNativeAdView>& outOfContextNativeAdView() const {
        return outOfContextNativeAdView_;
    }

private:
    void setUpCloseButton();
    void handleCloseButtonPressed();

    std::shared_ptr<GADCloseButton> closeButton_;
    std::shared_ptr<GADCloseButtonMonitor> closeButtonMonitor_;
    GADObserverCollection observers_;
    std::shared_ptr<GADBannerView> bannerView_;
    std::shared_ptr<GADOutOfContextNativeAdView> outOfContextNativeAdView_;
};
