#pragma once
// The full-screen engine's hold on one presentation's reward: it observes the content's grants
// (on the posting thread) and acts on the first only, calling the application's handler and then
// `granted` with the grant's reward information (for the engine's analytics event). Later grants
// of the same presentation do nothing. The engine makes a new one at each present and drops it
// after the grant, a failure or the dismissal.

#include <atomic>
#include <functional>
#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/fullscreen/GADAdReward.h"

class GADFullScreenAdContent;

class GADEarnRewardObserver {
public:
    static std::shared_ptr<GADEarnRewardObserver> make(const std::shared_ptr<GADFullScreenAdContent>& content,
                                                       std::function<void()> earnRewardHandler,
                                                       std::function<void(const GADRewardInfo&)> granted);
    bool hasGranted() const { return granted_.load(); }

private:
    GADEarnRewardObserver() = default;
    void handleGrant(const GADNotification& notification);

    std::atomic<bool> granted_{false};
    std::function<void()> earnRewardHandler_;
    std::function<void(const GADRewardInfo&)> onGranted_;
    GADObserverCollection observers_;
};
