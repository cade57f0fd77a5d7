/*
 * Folds four platform notifications, two from the application and two from its scenes, into one
 * pair of SDK events. The shared object subscribes when it is first asked for, so nothing is heard
 * before that. Each handler swaps one atomic flag and posts only if the value changed, so the two
 * events alternate, beginning with background.
 */
#include "ads/core/app/GADApplicationStateEvents.h"

#include "ads/core/app/GADApplication.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"

const std::shared_ptr<GADApplicationStateEvents>& GADApplicationStateEvents::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADApplicationStateEvents>([] {
        std::shared_ptr<GADApplicationStateEvents> events(new GADApplicationStateEvents());
        // Done after construction because the callbacks need a weak reference, which requires an
        // owning shared_ptr to exist.
        events->observe(events);
        return events;
    }());
    return *instance;
}

void GADApplicationStateEvents::observe(const std::weak_ptr<GADApplicationStateEvents>& weakSelf) {
    auto foreground = [weakSelf](const GADNotification&) {
        if (auto self = weakSelf.lock()) self->handleWillEnterForeground();
    };
    auto background = [weakSelf](const GADNotification&) {
        if (auto self = weakSelf.lock()) self->handleDidEnterBackground();
    };
    const auto& any = GADObserverCollection::allObjects();
    observers_.addObserverForName(platform::UIApplicationWillEnterForegroundNotification, any, nullptr, foreground);
    observers_.addObserverForName(platform::UIApplicationDidEnterBackgroundNotification, any, nullptr, background);
    observers_.addObserverForName(platform::UISceneWillEnterForegroundNotification, any, nullptr, foreground);
    observers_.addObserverForName(platform::UISceneDidEnterBackgroundNotification, any, nullptr, background);
}

void GADApplicationStateEvents::handleWillEnterForeground() {
    // exchange returns the old value: if two scenes come back, the first call reads true and
    // posts, the second reads false and stops.
    if (!applicationInBackground_.exchange(false)) return;
    GADPostNotification(kGADAppForegroundWillNotification, GADApplication::sharedInstance());
}

void GADApplicationStateEvents::handleDidEnterBackground() {
    // One scene may enter the background while another stays in front; the application state is
    // then not Background and the flag is left alone.
    if (platform::UIApplication::sharedApplication()->applicationState() != platform::UIApplicationState::Background) {
        return;
    }
    if (applicationInBackground_.exchange(true)) return;
    GADPostNotification(kGADAppBackgroundDidNotification, GADApplication::sharedInstance());
}
