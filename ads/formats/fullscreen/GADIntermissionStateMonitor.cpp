/*
 * Turns application and scene notifications into two effects: the application's idle timer is held
 * off while presenters are on screen, and presenters that ask for it are dismissed on return to
 * the foreground. The active presenters are not stored here; the weakly held source is asked
 * afresh at each decision, and a source that is gone counts as nothing on screen. Saving and
 * restoring the idle timer are paired through one flag, so repeated events in the same direction
 * change nothing. Dismissals pass through a serial queue and look at the presenters again when
 * their turn comes.
 */
#include "ads/formats/fullscreen/GADIntermissionStateMonitor.h"

#include <algorithm>

#include "ads/core/app/GADApplication.h"
#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADSceneHelpers.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/formats/fullscreen/GADPresenting.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"

GADIntermissionStateMonitor::GADIntermissionStateMonitor(std::weak_ptr<GADPresenterSource> presenterSource)
    : deactivationQueue_(platform::OperationQueue::make("com.zivire.vorov.intermission-deactivation")),
      presenterSource_(std::move(presenterSource)) {
    // Each queued dismissal thus checks the active presenters only after the previous operation
    // has finished, and sees what that one changed.
    deactivationQueue_->setMaxConcurrentOperationCount(1);
}

std::shared_ptr<GADIntermissionStateMonitor> GADIntermissionStateMonitor::make(
    std::weak_ptr<GADPresenterSource> presenterSource) {
    auto monitor = std::shared_ptr<GADIntermissionStateMonitor>(new GADIntermissionStateMonitor(std::move(presenterSource)));
    // Must come before attachObservers, which copies this pointer into its handlers; copied while
    // empty, it would never lock and the handlers would do nothing.
    monitor->weakSelf_ = monitor;
    monitor->attachObservers();
    return monitor;
}

void GADIntermissionStateMonitor::attachObservers() {
    // The monitor owns the collection that holds the handlers, so a strong capture would be a
    // cycle that keeps the monitor alive for good.
    auto weakSelf = weakSelf_;
    observers_.addObserverForName(kGADApplicationLeaveWillNotification, GADObserverCollection::allObjects(), nullptr,
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->applicationBackgroundedDueToAdAction_ = true;
                                  });
    // A click-out that failed never left the application, so the mark is taken back; otherwise the
    // next ordinary return would be mistaken for the return from that click.
    observers_.addObserverForName(kGADApplicationLeaveFailedNotification, GADObserverCollection::allObjects(), nullptr,
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->applicationBackgroundedDueToAdAction_ = false;
                                  });
    // With several scenes, a return concerns only the presenters of the scene that came back, and
    // the idle timer follows scene changes too. Otherwise a null scene stands for the whole
    // application, and the idle timer changes only through notifyIntermissionEvent.
    if (GADApplication::sharedInstance()->supportsMultipleScenes()) {
        observers_.addObserverForName(platform::UISceneWillEnterForegroundNotification, GADObserverCollection::allObjects(),
                                      nullptr, [weakSelf](const GADNotification& notification) {
                                          auto self = weakSelf.lock();
                                          if (!self) return;
                                          auto scene = std::dynamic_pointer_cast<platform::UIWindowScene>(notification.object);
                                          if (!scene) {
                                              GADLogErrorEventWithFormat(
                                                  nullptr, "Received invalid scene when entering the foreground. Scene: %@",
                                                  notification.object ? notification.object->className() : std::string("(null)"));
                                              return;
                                          }
                                          self->sceneWillEnterForeground(scene);
                                      });
        observers_.addObserverForName(platform::UISceneDidEnterBackgroundNotification, GADObserverCollection::allObjects(),
                                      nullptr, [weakSelf](const GADNotification&) {
                                          // Another scene may still show a presenter in the
                                          // foreground, so the setting is restored only when the
                                          // check finds none.
                                          if (auto self = weakSelf.lock()) self->checkWhetherIntermissionDeactivated();
                                      });
        observers_.addObserverForName(platform::UISceneDidActivateNotification, GADObserverCollection::allObjects(), nullptr,
                                      [weakSelf](const GADNotification&) {
                                          if (auto self = weakSelf.lock()) self->checkWhetherIntermissionActivated();
                                      });
    } else {
        observers_.addObserverForName(kGADAppForegroundWillNotification, GADObserverCollection::allObjects(),
                                      platform::OperationQueue::mainQueue(), [weakSelf](const GADNotification&) {
                                          if (auto self = weakSelf.lock()) self->sceneWillEnterForeground(nullptr);
                                      });
    }
}

void GADIntermissionStateMonitor::saveApplicationState() {
    // A second save would read back the true written by the first. If the application had false,
    // that false would be lost and the later restore would leave the idle timer off.
    if (applicationStateIntermissionControlled_) return;
    auto application = platform::UIApplication::sharedApplication();
    idleTimerWasOriginallyDisabled_ = application->isIdleTimerDisabled();
    application->setIdleTimerDisabled(true);
    applicationStateIntermissionControlled_ = true;
}

void GADIntermissionStateMonitor::restoreApplicationState() {
    // Without a save before it, the stored value is stale or still its initial false, and writing
    // it would overwrite the application's own choice.
    if (!applicationStateIntermissionControlled_) return;
    platform::UIApplication::sharedApplication()->setIdleTimerDisabled(idleTimerWasOriginallyDisabled_);
    applicationStateIntermissionControlled_ = false;
}

void GADIntermissionStateMonitor::notifyIntermissionEvent() {
    auto source = presenterSource_.lock();
    // Counts presenters in whatever scene they are, unlike intermissionActive, which also requires
    // a foreground scene.
    if (!source || source->activePresenters().empty()) {
        restoreApplicationState();
    } else {
        saveApplicationState();
    }
}

bool GADIntermissionStateMonitor::intermissionActive() {
    auto source = presenterSource_.lock();
    if (!source) return false;
    for (const auto& presenter : source->activePresenters()) {
        auto scene = presenter->windowScene();
        // A presenter that has no window scene does not count as active here.
        if (scene && GADIsSceneInForeground(*scene)) return true;
    }
    return false;
}

void GADIntermissionStateMonitor::checkWhetherIntermissionDeactivated() {
    if (!intermissionActive()) restoreApplicationState();
}

void GADIntermissionStateMonitor::checkWhetherIntermissionActivated() {
    if (intermissionActive()) saveApplicationState();
}

void GADIntermissionStateMonitor::setDeactivationQueueSuspended(bool suspended) {
    deactivationQueue_->setSuspended(suspended);
}

void GADIntermissionStateMonitor::sceneWillEnterForeground(const std::shared_ptr<platform::UIWindowScene>& scene) {
    if (applicationBackgroundedDueToAdAction_) {
        // The mark covers one return: the first scene to come back uses it up, and a later one is
        // handled as an ordinary return. With "close_after_click" on, even the return from a click
        // goes on to the dismissals.
        applicationBackgroundedDueToAdAction_ = false;
        if (!GADSettings::sharedInstance()->boolForKey("close_after_click")) return;
    }
    auto source = presenterSource_.lock();
    if (!source) return;
    std::weak_ptr<GADPresenterSource> weakSource = source;
    for (const auto& presenter : source->activePresenters()) {
        if (scene && presenter->windowScene() != scene) continue;
        if (!presenter->shouldDismissOnApplicationEnteringForeground()) continue;
        std::weak_ptr<GADPresenting> weakPresenter = presenter;
        // The operation may wait long on a suspended queue, so it holds weak pointers and does not
        // extend the life of a presenter or the source.
        deactivationQueue_->addOperation([weakSource, weakPresenter] {
            // Waiting for the main queue keeps the operation running until the dismissal has been
            // started, which keeps the serial order. It must not run on the main thread itself,
            // where this wait would never end.
            platform::DispatchQueue::main()->sync([weakSource, weakPresenter] {
                auto current = weakSource.lock();
                auto candidate = weakPresenter.lock();
                if (!current || !candidate) return;
                auto active = current->activePresenters();
                // The presenter may have left the screen while the operation was queued; then
                // neither the announcement nor the dismissal is made.
                if (std::find(active.begin(), active.end(), candidate) == active.end()) return;
                GADPostNotification(kGADPresenterForegroundDismissWillNotification, GADPresenterObject(candidate));
                GADDismissPresenter(candidate);
            });
        });
    }
}
