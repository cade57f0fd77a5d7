/*
 * Shows one loaded ad at a time, a banner or a native ad, on a page whose close button stays while
 * the ads change. Both configure methods first call resetViewController and then add their view,
 * and viewDidDisappear resets once more, so one controller can serve many ads in turn.
 * closeButton_ is set only in viewDidLoad, so the view must have loaded by the time the native
 * ad's constraints refer to it.
 */
#include "ads/devtools/ooct/GADOutOfContextAdViewController.h"

#include "ads/core/events/GADEventContext.h"
#include "ads/core/ui/GADLayoutHelpers.h"
#include "ads/devtools/ooct/GADOutOfContextNativeAdLayout.h"
#include "ads/devtools/ooct/GADOutOfContextNativeAdView.h"
#include "ads/formats/banner/GADBannerView.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADCloseButtonMonitor.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/layout/UILayoutGuide.h"

std::shared_ptr<GADOutOfContextAdViewController> GADOutOfContextAdViewController::make() {
    auto controller = std::make_shared<GADOutOfContextAdViewController>();
    controller->setModalPresentationStyle(platform::UIModalPresentationStyle::FullScreen);
    return controller;
}

void GADOutOfContextAdViewController::viewDidLoad() {
    view()->setBackgroundColor(platform::UIColor::white());
    setUpCloseButton();
}

void GADOutOfContextAdViewController::setUpCloseButton() {
    closeButton_ = GADCloseButton::make(GADEventContext::make(GADEventContext::rootContext(), "out_of_context_tester"));
    closeButton_->setPreferredPosition(static_cast<long>(GADViewPosition::TopRight));
    closeButtonMonitor_ = GADCloseButtonMonitor::make(closeButton_, view());
    // 1000 is the required priority, so the button keeps its full height when the ad below it
    // needs more room.
    closeButton_->setContentCompressionResistancePriority(1000, platform::UILayoutConstraintAxis::Vertical);
    // The observer is stored in this controller's own observers_, so a strong capture would make
    // the controller keep itself alive.
    std::weak_ptr<GADOutOfContextAdViewController> weakSelf =
        std::static_pointer_cast<GADOutOfContextAdViewController>(sharedController());
    observers_.addObserverForName(kGADCloseButtonPressDidNotification, closeButton_, nullptr,
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->handleCloseButtonPressed();
                                  });
}

void GADOutOfContextAdViewController::handleCloseButtonPressed() { GADDismissViewController(sharedController(), nullptr); }

void GADOutOfContextAdViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // This is not tied to the close button: whatever makes the view disappear also drops the ad.
    resetViewController();
}

void GADOutOfContextAdViewController::configureWithBannerView(const std::shared_ptr<GADBannerView>& bannerView) {
    resetViewController();
    // A null banner leaves the page empty, because the previous ad is already gone by now.
    if (!bannerView) return;
    bannerView_ = bannerView;
    view()->addSubview(bannerView_);
    GADCenterViewInSuperview(bannerView_);
}

void GADOutOfContextAdViewController::configureWithNativeAd(const std::shared_ptr<GADNativeAd>& nativeAd) {
    resetViewController();
    if (!nativeAd) return;
    const auto layout = GADOutOfContextNativeAdLayout::fromSettings();
    outOfContextNativeAdView_ = GADOutOfContextNativeAdView::make(nativeAd);
    auto adView = outOfContextNativeAdView_;
    view()->addSubview(adView);
    // The ad view is made with a zero frame, which would otherwise turn into constraints that
    // clash with the ones below.
    adView->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto safeArea = view()->safeAreaLayoutGuide();
    const double edge = layout.screenEdgeMargin;
    // Offsets grow to the right and downwards, so an edge of 16 becomes 16 on the left but -16 on
    // the right and at the bottom. The bottom is only a limit, which lets a short ad end above it.
    platform::NSLayoutConstraint::activateConstraints({
        adView->topAnchor().constraintEqualToAnchor(closeButton_->bottomAnchor(), layout.closeButtonMargin),
        adView->rightAnchor().constraintEqualToAnchor(safeArea->rightAnchor(), -edge),
        adView->bottomAnchor().constraintLessThanOrEqualToAnchor(safeArea->bottomAnchor(), -edge),
        adView->leftAnchor().constraintEqualToAnchor(safeArea->leftAnchor(), edge),
    });
    // Gives the ad view its real size before the ad is set on it.
    view()->layoutIfNeeded();
    adView->setNativeAd(nativeAd);
}

void GADOutOfContextAdViewController::resetViewController() {
    // Each view leaves its superview while the pointer still reaches it. With nothing shown both
    // steps are skipped, so repeated resets do no harm.
    if (bannerView_) bannerView_->removeFromSuperview();
    bannerView_.reset();
    if (outOfContextNativeAdView_) outOfContextNativeAdView_->removeFromSuperview();
    outOfContextNativeAdView_.reset();
}
