#pragma once
// What the shared intermission does to the application: keeps the idle timer off while anything
// is on screen (restoring the application's own setting afterwards), and dismisses the
// presenters that ask for it when the application returns to the foreground, unless it left
// because of the ad's own click-out. Foreground dismissals run one at a time and wait while a
// dismissal is already under way.
// Main thread only, except the dismissal operations, which hop to the main queue.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"

namespace platform {
class UIWindowScene;
}
class GADPresenterSource;

inline constexpr const char* kGADApplicationLeaveWillNotification = "com.zivire.mt.ad.application-leave.will";
// Posted with the presenter as object just before it is dismissed because the application
// returned to the foreground, so that the ad's close is reported with that reason only then.
inline constexpr const char* kGADPresenterForegroundDismissWillNotification = "com.zivire.mt.presenter.foreground-dismiss.will";

class GADIntermissionStateMonitor {
public:
    static std::shared_ptr<GADIntermissionStateMonitor> make(std::weak_ptr<GADPresenterSource> presenterSource);

    void notifyIntermissionEvent();
    void setDeactivationQueueSuspended(bool suspended);
    // Null scene: every active presenter; else those shown in that scene.
    void sceneWillEnterForeground(const std::shared_ptr<platform::UIWindowScene>& scene);
    void checkWhetherIntermissionDeactivated();
    void checkWhetherIntermissionActivated();

    bool applicationBackgroundedDueToAdAction() const { return applicationBackgroundedDueToAdAction_; }
    // Foreground dismissals queued or running.
    size_t pendingDeactivationCount() const { return deactivationQueue_->operationCount(); }

private:
    explicit GADIntermissionStateMonitor(std::weak_ptr<GADPresenterSource> presenterSource);
    void attachObservers();
    void saveApplicationState();
    void restoreApplicationState();
    bool intermissionActive();

    GADObserverCollection observers_;
    bool idleTimerWasOriginallyDisabled_ = false;
    std::shared_ptr<platform::OperationQueue> deactivationQueue_;
    bool applicationBackgroundedDueToAdAction_ = false;
    bool applicationStateIntermissionControlled_ = false;
    std::weak_ptr<GADPresenterSource> presenterSource_;
    std::weak_ptr<GADIntermissionStateMonitor> weakSelf_;
};
