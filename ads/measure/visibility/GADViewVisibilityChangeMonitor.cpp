/*
 * Remembers the latest visibility of a message source in visible_ and passes it to a web ad view.
 * Two notices lead to updateVisibility: a visibility change, which first stores the new value, and
 * the creative's loaded action, which sends the stored value again. The monitor and the web ad
 * view are held weakly by the blocks and the monitor.
 */
#include "ads/measure/visibility/GADViewVisibilityChangeMonitor.h"

#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/render/web/GADWebAdView.h"

std::shared_ptr<GADViewVisibilityChangeMonitor> GADViewVisibilityChangeMonitor::make(
    const std::shared_ptr<GADWebAdView>& webAdView, const std::shared_ptr<platform::Object>& visibilityMessageSource) {
    std::shared_ptr<GADViewVisibilityChangeMonitor> monitor(new GADViewVisibilityChangeMonitor());
    monitor->webAdView_ = webAdView;
    std::weak_ptr<GADViewVisibilityChangeMonitor> weakMonitor = monitor;
    monitor->observers_.addObserverForName(
        kGADViewVisibilityChangedNotification, visibilityMessageSource, nullptr,
        [weakMonitor](const GADNotification& notification) {
            auto strong = weakMonitor.lock();
            if (!strong) return;
            auto visible = notification.userInfo.find("visible");
            // A notice without "visible" is stored as not visible.
            strong->visible_ =
                visible != notification.userInfo.end() && visible->second.boolValue();
            strong->updateVisibility();
        });
    // visible_ starts as false, so a creative that loads before the first visibility notice is
    // told it is not visible.
    monitor->observers_.addObserverForName(kGADMRAIDLoadedActionName, webAdView, platform::OperationQueue::mainQueue(),
                                           [weakMonitor](const GADNotification&) {
                                               if (auto strong = weakMonitor.lock()) strong->updateVisibility();
                                           });
    return monitor;
}

void GADViewVisibilityChangeMonitor::updateVisibility() {
    if (auto webAdView = webAdView_.lock()) webAdView->visibilityChanged(visible_);
}
