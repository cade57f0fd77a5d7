/*
 * Turns the reward grants of one content object into a single round of callbacks. make() stores
 * both handlers and then subscribes; handleGrant() lets the first notification through and drops
 * the rest. The subscription refers to the observer weakly, so the owner must hold the returned
 * pointer for as long as a grant should count.
 */
#include "ads/formats/fullscreen/GADEarnRewardObserver.h"

#include "ads/formats/fullscreen/GADFullScreenAdContent.h"

std::shared_ptr<GADEarnRewardObserver> GADEarnRewardObserver::make(const std::shared_ptr<GADFullScreenAdContent>& content,
                                                                   std::function<void()> earnRewardHandler,
                                                                   std::function<void(const GADRewardInfo&)> granted) {
    auto observer = std::shared_ptr<GADEarnRewardObserver>(new GADEarnRewardObserver());
    observer->earnRewardHandler_ = std::move(earnRewardHandler);
    observer->onGranted_ = std::move(granted);
    std::weak_ptr<GADEarnRewardObserver> weakSelf = observer;
    // Subscribing comes last, because a grant on another thread may arrive at once and needs the
    // handlers in place.
    observer->observers_.addObserverForName(kGADRewardGrantDidNotification, content, nullptr,
                                            [weakSelf](const GADNotification& notification) {
                                                if (auto self = weakSelf.lock()) self->handleGrant(notification);
                                            });
    return observer;
}

void GADEarnRewardObserver::handleGrant(const GADNotification& notification) {
    // Grants may be posted from several threads: only the first one counts.
    if (granted_.exchange(true)) return;
    if (earnRewardHandler_) earnRewardHandler_();
    if (onGranted_) onGranted_(GADRewardInfo::fromNotification(notification));
}
