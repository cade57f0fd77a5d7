#pragma once
// The out-of-context tester's own full-screen controller: a white page with the SDK's close
// button at the top right that shows one banner view centred. Pressing the close button
// dismisses it; once it has disappeared it lets go of the banner, which leaves its view.
// Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/ui/kit/UIViewController.h"

class GADBannerView;
class GADCloseButton;
class GADCloseButtonMonitor;

class GADOutOfContextAdViewController : public platform::UIViewController {
public:
    static std::shared_ptr<GADOutOfContextAdViewController> make();

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    // Resets, then shows the banner view centred.
    void configureWithBannerView(const std::shared_ptr<GADBannerView>& bannerView);
    void resetViewController();

    const std::shared_ptr<GADCloseButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<GADBannerView>& bannerView() const { return bannerView_; }

private:
    void setUpCloseButton();
    void handleCloseButtonPressed();

    std::shared_ptr<GADCloseButton> closeButton_;
    std::shared_ptr<GADCloseButtonMonitor> closeButtonMonitor_;
    GADObserverCollection observers_;
    std::shared_ptr<GADBannerView> bannerView_;
};
