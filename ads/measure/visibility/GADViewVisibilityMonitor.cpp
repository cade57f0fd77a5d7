/*
 * Measures one view and posts two notices on the message source: a visibility notice when the
 * overall answer flips, and a viewability notice when the detailed figures differ from the last
 * set. Timer ticks, application and scene changes, view moves and overlay notices all lead to
 * updateVisibilityStatus, which works out the visible rectangle, combines it with overlayShown_
 * and hands the figures to queue_, where postViewabilityIfChanged compares them. make creates the
 * sampler before it calls setView, because the updates use the sampler without a null check.
 */
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"

#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADScheduler.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADVisibleRect.h"
#include "ads/core/util/GADGeometryHelpers.h"
#include "ads/render/views/GADView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIWindow.h"

using platform::CGRect;
using platform::Value;

namespace {

Value rectValue(const CGRect& rect) { return Value(GADDictionaryFromRect(rect)); }

// Whether the view's window is one the user could be looking at.
bool viewIsSubviewOfVisibleWindow(const std::shared_ptr<platform::UIView>& view, bool checkBackgroundState) {
    auto window = view ? view->window() : nullptr;
    if (!window || window->isHidden()) return false;
    auto scene = window->windowScene();
    const bool hasScreen = scene && scene->screen();
    // The two modes differ for an application that is inactive but not in the background: the
    // background check still accepts its window, while the other mode requires the Active state.
    if (checkBackgroundState) {
        return hasScreen && !GADApplicationStateEvents::sharedInstance()->applicationInBackground();
    }
    return hasScreen &&
           platform::UIApplication::sharedApplication()->applicationState() == platform::UIApplicationState::Active;
}

}  // namespace

std::shared_ptr<GADViewVisibilityMonitor> GADViewVisibilityMonitor::make(
    const std::shared_ptr<platform::UIView>& view, const std::shared_ptr<platform::Object>& messageSource) {
    std::shared_ptr<GADViewVisibilityMonitor> monitor(new GADViewVisibilityMonitor());
    monitor->messageSource_ = messageSource;
    monitor->shouldCheckBackgroundState_ =
        GADSettings::sharedInstance()->boolForKey("visibility_monitor_should_check_background_state");
    // The queue is serial so that sets of figures are compared in the order they were queued, with
    // one comparison at a time on lastViewability_.
    monitor->queue_ = GADCreateDispatchQueue("com.zivire.vorov.s.visibility-monitor", GADQueueAttribute::Serial,
                                             GADQualityOfService::Utility);
    // The result is not used; the call puts the shared instance in place before the first update
    // asks it about the background.
    GADApplicationStateEvents::sharedInstance();
    monitor->addApplicationObservers();
    std::weak_ptr<GADViewVisibilityMonitor> weakMonitor = monitor;
    monitor->sampler_ = GADScheduler::make(
        GADSettings::sharedInstance()->doubleForKey("visibility_monitor_sampling_interval"),
        platform::DispatchQueue::main(), [weakMonitor] {
            if (auto strong = weakMonitor.lock()) strong->updateVisibilityStatus();
        });
    // The sampler is not started here. setView schedules the first update, and that update starts
    // it if there is a view.
    monitor->setView(view);
    return monitor;
}

GADViewVisibilityMonitor::~GADViewVisibilityMonitor() {
    // The sampler's timer belongs to the main thread.
    GADRunOnMainThread([sampler = std::move(sampler_)] {
        if (sampler) sampler->stop();
    });
}

bool GADViewVisibilityMonitor::isSampling() const { return sampler_ && sampler_->isStarted(); }

// Puts the update off to a later turn of the main queue. The "will" notices are posted before the
// state changes, so measuring inside their handlers would still read the old state.
void GADViewVisibilityMonitor::scheduleUpdate() {
    std::weak_ptr<GADViewVisibilityMonitor> weakSelf = weak_from_this();
    platform::DispatchQueue::main()->async([weakSelf] {
        if (auto strong = weakSelf.lock()) strong->updateVisibilityStatus();
    });
}

void GADViewVisibilityMonitor::addApplicationObservers() {
    // weak_from_this works here because make already holds the monitor in a shared_ptr; in a
    // constructor it would be empty and the blocks would do nothing.
    std::weak_ptr<GADViewVisibilityMonitor> weakSelf = weak_from_this();
    for (const char* name : {platform::UIApplicationWillResignActiveNotification,
                             platform::UIApplicationDidBecomeActiveNotification,
                             platform::UISceneDidActivateNotification, platform::UISceneWillDeactivateNotification}) {
        appObservers_.addObserverForName(name, GADObserverCollection::allObjects(), platform::OperationQueue::mainQueue(),
                                         [weakSelf](const GADNotification&) {
                                             if (auto strong = weakSelf.lock()) strong->scheduleUpdate();
                                         });
    }
}

// Null is allowed: the old view's observers go, and the scheduled update stops the sampler and
// measures a zero rectangle.
void GADViewVisibilityMonitor::setView(const std::shared_ptr<platform::UIView>& view) {
    view_ = view;
    addViewObservers(view);
    scheduleUpdate();
}

void GADViewVisibilityMonitor::addViewObservers(const std::shared_ptr<platform::UIView>& view) {
    // Replacing the collection drops the observers of the previous view, so its moves no longer
    // trigger updates.
    viewObservers_ = std::make_unique<GADObserverCollection>();
    if (!view) return;
    std::weak_ptr<GADViewVisibilityMonitor> weakSelf = weak_from_this();
    for (const char* name :
         {kGADAdViewWindowMoveNotification, kGADAdViewLayoutSubviewsNotification, kGADAdViewSuperviewMoveNotification}) {
        // With no queue given, the block runs on the posting thread, so a move or layout is
        // measured at once and not at the next sample.
        viewObservers_->addObserverForName(name, view, nullptr, [weakSelf](const GADNotification&) {
            if (auto strong = weakSelf.lock()) strong->updateVisibilityStatus();
        });
    }
}

void GADViewVisibilityMonitor::registerOverlayViewObservers(const std::shared_ptr<platform::Object>& source) {
    overlayObservers_ = std::make_unique<GADObserverCollection>();
    std::weak_ptr<GADViewVisibilityMonitor> weakSelf = weak_from_this();
    for (const auto& entry : {std::pair{kGADAdOverlayVisibleNotification, true},
                              std::pair{kGADAdOverlayHiddenNotification, false}}) {
        const bool shown = entry.second;
        const char* name = entry.first;
        overlayObservers_->addObserverForName(name, source, platform::OperationQueue::mainQueue(),
                                              [weakSelf, shown](const GADNotification&) {
                                                  auto strong = weakSelf.lock();
                                                  if (!strong) return;
                                                  // The flag is set before the update because the
                                                  // update reads it to decide the overall answer.
                                                  strong->overlayShown_ = shown;
                                                  strong->updateVisibilityStatus();
                                              });
    }
}

void GADViewVisibilityMonitor::updateVisibilityStatus() {
    auto messageSource = messageSource_.lock();
    if (!messageSource) {
        sampler_->stop();
        return;
    }
    auto view = view_.lock();
    CGRect visibleRect = platform::CGRectZero;
    if (view) {
        if (shouldCheckBackgroundState_) {
            // In this mode the background test is made here and the rectangle is asked for with
            // Ignore; in the background the rectangle stays zero. The other mode leaves the
            // application state to GADVisibleRectOfView.
            if (!GADApplicationStateEvents::sharedInstance()->applicationInBackground()) {
                visibleRect = GADVisibleRectOfView(view, GADApplicationStateRule::Ignore);
            }
        } else {
            visibleRect = GADVisibleRectOfView(view, GADApplicationStateRule::Respect);
        }
        sampler_->start();
    } else {
        sampler_->stop();
    }
    // The zero rectangle stands for every reason not to be visible: no view, the background, or
    // nothing of the view showing.
    const bool visible = !platform::CGRectEqualToRect(visibleRect, platform::CGRectZero);

    // An overlay overrules the rectangle. With 320 by 50 points showing and an overlay up, flag is
    // false, yet "view_visible_bounds" below still reports the 320 by 50 rectangle. An overlay
    // that appears over a view already not visible flips nothing, so no visibility notice is
    // posted.
    const bool flag = overlayShown_ ? false : visible;
    if (flag != visible_) {
        visible_ = flag;
        const Value::Dictionary userInfo{{"visible", Value(flag)}, {"overlayShown", Value(overlayShown_)}};
        GADNotificationCenter::sharedInstance()->postNotificationName(kGADViewVisibilityChangedNotification,
                                                                      messageSource, &userInfo);
    }

    auto window = view ? view->window() : nullptr;
    Value::Array containers;
    for (const CGRect& frame : GADSuperviewFrames(view)) containers.push_back(rectValue(frame));
    Value::Dictionary viewability{
        {"visible", Value(flag)},
        {"view_is_subview_visible_window", Value(viewIsSubviewOfVisibleWindow(view, shouldCheckBackgroundState_))},
        {"window_bounds", rectValue(window ? window->bounds() : platform::CGRectZero)},
        {"view_bounds",
         rectValue(view ? view->convertRectToView(view->bounds(), window.get()) : platform::CGRectZero)},
        {"scrollable_containers_bounds", Value(std::move(containers))},
        {"view_visible_bounds", rectValue(visibleRect)},
    };
    // The figures are queued on every update, even when visible_ did not flip: scrolling from 50
    // visible points to 30 changes only the rectangles.
    std::weak_ptr<GADViewVisibilityMonitor> weakSelf = weak_from_this();
    queue_->async([weakSelf, viewability = std::move(viewability)]() mutable {
        if (auto strong = weakSelf.lock()) strong->postViewabilityIfChanged(std::move(viewability));
    });
}

void GADViewVisibilityMonitor::postViewabilityIfChanged(Value::Dictionary viewability) {
    // A view at rest gives equal figures at each sample, so the message source hears about them
    // once.
    if (lastViewability_ == viewability) return;
    lastViewability_ = viewability;
    auto messageSource = messageSource_.lock();
    if (!messageSource) return;
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADViewViewabilityChangedNotification, messageSource,
                                                                  &viewability);
}
