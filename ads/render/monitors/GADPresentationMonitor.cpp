/*
 * Forwards two presenter notices to the creative's page as SDK events. Each notice is tied to its
 * event name in a table, and one shared method sends whichever name its observer captured.
 */
#include "ads/render/monitors/GADPresentationMonitor.h"

#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/web/GADJavascriptEvaluating.h"

std::shared_ptr<GADPresentationMonitor> GADPresentationMonitor::make(
    const std::shared_ptr<GADJavascriptEvaluating>& JSContext, const std::shared_ptr<platform::Object>& presenter) {
    auto monitor = std::shared_ptr<GADPresentationMonitor>(new GADPresentationMonitor());
    monitor->JSContext_ = JSContext;
    std::weak_ptr<GADPresentationMonitor> weakSelf = monitor;
    const std::pair<const char*, const char*> events[] = {
        {kGADPresenterPresentDidNotification, "onshow"},
        {kGADPresenterDismissWillNotification, "onhide"},
    };
    for (const auto& [name, event] : events) {
        // The event name is captured by value because the loop variable ends with its iteration,
        // while the observer lives on with the monitor.
        monitor->observers_.addObserverForName(name, presenter, nullptr, [weakSelf, event = event](const GADNotification&) {
            if (auto self = weakSelf.lock()) self->dispatch(event);
        });
    }
    return monitor;
}

void GADPresentationMonitor::dispatch(const char* event) {
    // Once the page's context is gone, the event is dropped.
    if (auto context = JSContext_.lock()) context->dispatchSDKEvent(event, std::nullopt);
}
