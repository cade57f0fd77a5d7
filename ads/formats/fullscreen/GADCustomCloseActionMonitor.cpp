/*
 * Listens for a creative's custom-close actions and passes the wish on to the SDK's close button,
 * or announces that it was blocked. make() observes the given message source, and
 * handleUpdateCustomCloseAction() reads the flag from the action's parameters. Button and source
 * are held weakly, so the monitor keeps neither alive.
 */
#include "ads/formats/fullscreen/GADCustomCloseActionMonitor.h"

#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenActionParameters.h"

std::shared_ptr<GADCustomCloseActionMonitor> GADCustomCloseActionMonitor::make(
    const std::shared_ptr<GADCloseButton>& closeButton, const std::shared_ptr<platform::Object>& messageSource,
    bool customCloseBlocked) {
    auto monitor = std::shared_ptr<GADCustomCloseActionMonitor>(new GADCustomCloseActionMonitor());
    monitor->closeButton_ = closeButton;
    monitor->customCloseBlocked_ = customCloseBlocked;
    monitor->messageSource_ = messageSource;
    std::weak_ptr<GADCustomCloseActionMonitor> weakMonitor = monitor;
    monitor->observers_.addObserverForName(kGADCustomCloseActionNotification, messageSource,
                                           platform::OperationQueue::mainQueue(),
                                           [weakMonitor](const GADNotification& notification) {
                                               if (auto self = weakMonitor.lock()) self->handleUpdateCustomCloseAction(notification);
                                           });
    return monitor;
}

void GADCustomCloseActionMonitor::handleUpdateCustomCloseAction(const GADNotification& notification) {
    const platform::Value::Dictionary* parameters = GADFullScreenActionParameters(notification);
    if (!parameters) return;
    auto found = parameters->find("custom_close");
    // An action without the key leaves the button as it is; the absence is not read as false.
    if (found == parameters->end()) return;
    const bool useCustomClose = found->second.boolValue();
    // Only turning custom close on is blocked. A value of false passes even then and brings the
    // SDK image back.
    if (useCustomClose && customCloseBlocked_) {
        GADPostNotification(kGADCustomCloseBlockedNotification, messageSource_.lock());
        return;
    }
    if (auto button = closeButton_.lock()) button->setUseCustomCloseImage(useCustomClose);
}
