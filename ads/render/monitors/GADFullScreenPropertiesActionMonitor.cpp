/*
 * Chooses the presentation style and root view colour of a full-screen ad from one action of the
 * creative. The handler runs on the main queue and sets both properties together. It keeps no
 * record of earlier actions, so the last one to arrive before the ad is shown decides.
 */
#include "ads/render/monitors/GADFullScreenPropertiesActionMonitor.h"

#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/formats/fullscreen/GADFullScreenActionParameters.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "platform/ui/kit/UIView.h"

std::shared_ptr<GADFullScreenPropertiesActionMonitor> GADFullScreenPropertiesActionMonitor::make(
    const std::shared_ptr<GADFullScreenAdViewController>& viewController,
    const std::shared_ptr<platform::Object>& messageSource) {
    auto monitor = std::shared_ptr<GADFullScreenPropertiesActionMonitor>(new GADFullScreenPropertiesActionMonitor());
    monitor->viewController_ = viewController;
    std::weak_ptr<GADFullScreenPropertiesActionMonitor> weakSelf = monitor;
    monitor->observers_.addObserverForName(kGADSetInterstitialPropertiesActionNotification, messageSource,
                                           platform::OperationQueue::mainQueue(),
                                           [weakSelf](const GADNotification& notification) {
                                               if (auto self = weakSelf.lock()) self->handleSetFullScreenPropertiesAction(notification);
                                           });
    return monitor;
}

void GADFullScreenPropertiesActionMonitor::handleSetFullScreenPropertiesAction(const GADNotification& notification) {
    auto controller = viewController_.lock();
    // A root view with a window is already on screen, too late for a style that takes effect when
    // the controller is presented.
    if (!controller || controller->view()->window()) return;
    // Action parameters arrive with lower-cased names: this is the creative's "transparentBackground".
    if (GADBoolForKey(GADFullScreenActionParameters(notification), "transparentbackground")) {
        // The two settings need each other: as in UIKit, OverFullScreen keeps the views underneath
        // in place, and the clear colour lets them show through.
        controller->setModalPresentationStyle(platform::UIModalPresentationStyle::OverFullScreen);
        controller->view()->setBackgroundColor(platform::UIColor::clear());
    } else {
        // A missing flag leads here as well, so a later action without it undoes an earlier
        // transparent one; that is why both properties are set again.
        controller->setModalPresentationStyle(platform::UIModalPresentationStyle::FullScreen);
        controller->view()->setBackgroundColor(platform::UIColor::black());
    }
}
