#pragma once
// Pings an ad's reward or video URLs once, at the first of one notification from the ad, with
// the reward and the verification data filled into their macros. URLs are built and pinged on a
// global queue; the once-only flag is atomic, as the notification may come from any thread.

#include <atomic>
#include <memory>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/fullscreen/GADAdReward.h"

class GADAdContent;

class GADVideoPingMonitor {
public:
    // One monitor per URL list the configuration holds ("video_complete_urls",
    // "video_reward_urls", "video_start_urls"), kept by the ad.
    static void addMonitorToAd(const std::shared_ptr<GADAdContent>& ad, const platform::Value::Dictionary& adConfiguration);
    static std::shared_ptr<GADVideoPingMonitor> make(const std::shared_ptr<GADAdContent>& ad, const std::string& notificationName,
                                                     platform::Value::Array URLStrings);

    void handleVideoEvent(const GADNotification& notification);

private:
    GADVideoPingMonitor() = default;

    std::atomic<bool> hasHandledVideoEvent_{false};
    platform::Value::Array URLStrings_;
    GADObserverCollection observers_;
};

// The template with the reward macros replaced: "gw_tmstmp", "gw_rwd_itm" and "gw_rwd_amt" when
// there is a reward, "gw_rwd_userid" always, "gw_rwd_custom_data" when given.
std::string GADRewardPingURLString(std::string URLTemplate, const GADRewardInfo& info, const std::string& timestamp);
