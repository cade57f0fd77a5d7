/*
 * Turns three notifications from one message source into the same request to dismiss the
 * presenter, without regard to which one arrived.
 */
#include "ads/render/monitors/GADClosePresenterActionMonitor.h"

#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/monitors/GADAdCloseMonitor.h"

std::shared_ptr<GADClosePresenterActionMonitor> GADClosePresenterActionMonitor::make(
    const std::shared_ptr<GADPresenting>& presenter, const std::shared_ptr<platform::Object>& messageSource) {
    auto monitor = std::shared_ptr<GADClosePresenterActionMonitor>(new GADClosePresenterActionMonitor());
    monitor->presenter_ = presenter;
    std::weak_ptr<GADClosePresenterActionMonitor> weakSelf = monitor;
    // The unload name here is the action on the message source, not the
    // kGADMRAIDUnloadDidNotification that GADAdCloseMonitor observes on the ad.
    for (const char* name : {kGADCloseActionNotification, kGADAdViewTerminateDidNotification, kGADMRAIDUnloadActionNotification}) {
        monitor->observers_.addObserverForName(name, messageSource, platform::OperationQueue::mainQueue(),
                                               [weakSelf](const GADNotification&) {
                                                   if (auto self = weakSelf.lock()) self->handleCloseNotification();
                                               });
    }
    return monitor;
}

void GADClosePresenterActionMonitor::handleCloseNotification() {
    // No earlier call is remembered, so two notifications ask for two dismissals as long as the
    // presenter lives; once it is gone, nothing happens.
    if (auto presenter = presenter_.lock()) GADDismissPresenter(presenter);
}
