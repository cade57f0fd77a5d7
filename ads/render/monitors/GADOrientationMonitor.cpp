/*
 * Turns a controller's orientation notices into JavaScript for the creative's page. The handler
 * drops repeats, a free function builds the script from the orientation number, and the answer of
 * the evaluation records that the page has been told. Until that record is set, the scripts also
 * fire the event.
 */
#include "ads/render/monitors/GADOrientationMonitor.h"

#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/render/web/GADJavascriptEvaluating.h"

std::shared_ptr<GADOrientationMonitor> GADOrientationMonitor::make(const std::shared_ptr<GADJavascriptEvaluating>& JSContext,
                                                                   const std::shared_ptr<platform::Object>& viewController) {
    auto monitor = std::shared_ptr<GADOrientationMonitor>(new GADOrientationMonitor());
    monitor->JSContext_ = JSContext;
    std::weak_ptr<GADOrientationMonitor> weakSelf = monitor;
    monitor->observers_.addObserverForName(
        kGADPresenterOrientationChangeDidNotification, viewController, nullptr, [weakSelf](const GADNotification& notification) {
            auto self = weakSelf.lock();
            if (!self) return;
            auto found = notification.userInfo.find("orientation");
            // A notice without an orientation counts as 0, which has no script; before any other
            // orientation it equals the starting value and is dropped as a repeat.
            self->handleOrientationDidChange(found == notification.userInfo.end() ? 0 : found->second.integerValue());
        });
    return monitor;
}

void GADOrientationMonitor::handleOrientationDidChange(int64_t orientation) {
    if (orientation == lastOrientation_) return;
    // Stored before the script is known, so an orientation without a script also counts as the
    // last one: 3, 0, 3 evaluates the 90 degree script twice.
    lastOrientation_ = orientation;
    std::optional<std::string> script = GADJavaScriptForInterfaceOrientation(orientation, !notifiedAtLeastOnce_.load());
    auto context = JSContext_.lock();
    if (!script || !context) return;
    std::weak_ptr<GADOrientationMonitor> weakSelf = weak_from_this();
    // The answer may come after the monitor is gone, hence the weak capture. A script that did not
    // run leaves the flag unset, and the next orientation carries the event again.
    context->evaluateScript(*script, [weakSelf](bool ran) {
        auto self = weakSelf.lock();
        if (self && ran) self->notifiedAtLeastOnce_.store(true);
    });
}

std::optional<std::string> GADJavaScriptForInterfaceOrientation(int64_t orientation, bool dispatchEvent) {
    long angle = 0;
    switch (orientation) {
        case 1: angle = 0; break;
        case 2: angle = 180; break;
        case 3: angle = 90; break;
        case 4: angle = -90; break;
        default: return std::nullopt;
    }
    std::string script = GADStringWithFormat("window.__defineGetter__('orientation',function(){return %ld;});", angle);
    if (dispatchEvent) {
        script += "(function(){var event = document.createEvent('Events');event.initEvent('orientationchange', true, "
                  "false);window.dispatchEvent(event);})();";
    }
    return script;
}
