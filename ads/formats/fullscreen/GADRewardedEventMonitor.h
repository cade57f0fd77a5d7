#pragma once
// Turns the creative's reward actions into SDK notifications on the ad: "grant" (every time) as
// "com.zivire.mt.reward.grant.did" with the reward information, and the video's start and
// completion. Actions are handled on the main queue.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/fullscreen/GADAdReward.h"

class GADFullScreenAdContent;

inline constexpr const char* kGADRewardActionNotification = "com.zivire.ad.action.received.reward";
inline constexpr const char* kGADRewardedVideoStartDidNotification = "com.zivire.mt.rewarded-video.start.did";
inline constexpr const char* kGADRewardedVideoCompleteDidNotification = "com.zivire.mt.rewarded-video.complete.did";

class GADRewardedEventMonitor {
public:
    // Made with the configuration's reward (none when missing or invalid) and kept by the ad.
    static void addMonitorToAd(const std::shared_ptr<GADFullScreenAdContent>& ad,
                               const platform::Value::Dictionary& adConfiguration,
                               const std::shared_ptr<platform::Object>& messageSource);
    static std::shared_ptr<GADRewardedEventMonitor> make(const std::shared_ptr<GADFullScreenAdContent>& ad,
                                                         std::shared_ptr<GADAdReward> reward,
                                                         const std::shared_ptr<platform::Object>& messageSource);

    void handleRewardAction(const GADNotification& notification);

private:
    GADRewardedEventMonitor() = default;
    void handleRewardGranted();
    void post(const char* name);

    std::weak_ptr<GADFullScreenAdContent> ad_;
    GADObserverCollection observers_;
    std::shared_ptr<GADAdReward> reward_;
};
