/*
 * Samples a view's rectangle in window coordinates from a main queue timer and posts it with the
 * frames from GADSuperviewFrames when it differs from the last one. make builds the sampler and
 * starts it; each tick runs updateScrollStatus, which compares against lastViewRect_. The view,
 * the source and the timer's reference to the monitor are all weak, so sampling keeps none of them
 * alive.
 */
#include "ads/measure/visibility/GADScrollMonitor.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADScheduler.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADVisibleRect.h"
#include "ads/core/util/GADGeometryHelpers.h"
#include "platform/ui/kit/UIWindow.h"

using platform::Value;

std::shared_ptr<GADScrollMonitor> GADScrollMonitor::make(const std::shared_ptr<platform::UIView>& view,
                                                         const std::shared_ptr<platform::Object>& messageSource) {
    std::shared_ptr<GADScrollMonitor> monitor(new GADScrollMonitor());
    monitor->view_ = view;
    monitor->messageSource_ = messageSource;
    std::weak_ptr<GADScrollMonitor> weakMonitor = monitor;
    monitor->sampler_ = GADScheduler::make(GADSettings::sharedInstance()->doubleForKey("scroll_monitor_sampling_interval"),
                                           platform::DispatchQueue::main(), [weakMonitor] {
                                               if (auto strong = weakMonitor.lock()) strong->updateScrollStatus();
                                           });
    monitor->sampler_->start();
    return monitor;
}

GADScrollMonitor::~GADScrollMonitor() {
    // The sampler is moved into the block so that it outlives the monitor until stop has run on
    // the main thread.
    GADRunOnMainThread([sampler = std::move(sampler_)] {
        if (sampler) sampler->stop();
    });
}

bool GADScrollMonitor::isSampling() const { return sampler_ && sampler_->isStarted(); }

void GADScrollMonitor::updateScrollStatus() {
    auto messageSource = messageSource_.lock();
    auto view = view_.lock();
    if (!messageSource || !view) {
        // Only make starts the sampler, so this stop is final.
        sampler_->stop();
        return;
    }
    const platform::CGRect viewRect = view->convertRectToView(view->bounds(), view->window().get());
    // A 320 by 50 view moving from y 400 to y 380 is posted; a superview that changes while this
    // rectangle stays the same is not. lastViewRect_ begins as the zero rectangle, so a view still
    // at zero posts nothing.
    if (platform::CGRectEqualToRect(viewRect, lastViewRect_)) return;
    lastViewRect_ = viewRect;
    Value::Array containers;
    for (const auto& frame : GADSuperviewFrames(view)) containers.push_back(Value(GADDictionaryFromRect(frame)));
    const Value::Dictionary userInfo{{"view_bounds", Value(GADDictionaryFromRect(viewRect))},
                                     {"scrollable_containers_bounds", Value(std::move(containers))}};
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADViewScrollChangedNotification, messageSource,
                                                                  &userInfo);
}
