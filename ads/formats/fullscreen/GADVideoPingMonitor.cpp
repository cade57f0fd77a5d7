/*
 * Sends the tracking pings an ad's configuration lists for video start, video completion and
 * reward. Each list gets its own monitor, which waits for one notification on the ad and builds
 * and pings its URLs on a global queue. The notifications come from the rewarded event monitor,
 * and the reward and verification data travel inside them.
 */
#include "ads/formats/fullscreen/GADVideoPingMonitor.h"

#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADStringHelpers.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/formats/fullscreen/GADRewardedEventMonitor.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

void GADVideoPingMonitor::addMonitorToAd(const std::shared_ptr<GADAdContent>& ad,
                                         const platform::Value::Dictionary& adConfiguration) {
    if (!ad) return;
    // Pairs each configuration key with the notification that sets off its URLs.
    const std::pair<const char*, const char*> lists[] = {
        {"video_complete_urls", kGADRewardedVideoCompleteDidNotification},
        {"video_reward_urls", kGADRewardGrantDidNotification},
        {"video_start_urls", kGADRewardedVideoStartDidNotification},
    };
    for (const auto& [key, notificationName] : lists) {
        auto found = adConfiguration.find(key);
        // A missing or malformed list skips only its own monitor; the remaining lists are still
        // handled.
        if (found == adConfiguration.end() || !found->second.isArray()) continue;
        ad->addMonitor(make(ad, notificationName, *found->second.asArray()));
    }
}

std::shared_ptr<GADVideoPingMonitor> GADVideoPingMonitor::make(const std::shared_ptr<GADAdContent>& ad,
                                                               const std::string& notificationName,
                                                               platform::Value::Array URLStrings) {
    auto monitor = std::shared_ptr<GADVideoPingMonitor>(new GADVideoPingMonitor());
    monitor->URLStrings_ = std::move(URLStrings);
    std::weak_ptr<GADVideoPingMonitor> weakMonitor = monitor;
    // The weak capture keeps the observer from holding the monitor, so a notification after its
    // release does nothing.
    monitor->observers_.addObserverForName(notificationName, ad, nullptr, [weakMonitor](const GADNotification& notification) {
        if (auto self = weakMonitor.lock()) self->handleVideoEvent(notification);
    });
    return monitor;
}

void GADVideoPingMonitor::handleVideoEvent(const GADNotification& notification) {
    // The exchange tests and sets in one step: the first caller gets false and goes on, while a
    // second, even on another thread, gets true and stops. Two grants therefore ping the reward
    // URLs once.
    if (hasHandledVideoEvent_.exchange(true)) return;
    auto context = GADEventContextForObject(notification.object);
    GADRewardInfo info = GADRewardInfo::fromNotification(notification);
    // Everything needed is captured by value, so the work can finish after the monitor and the
    // notification are gone.
    platform::DispatchQueue::global()->async([context, info, URLStrings = URLStrings_] {
        // Read once, so all URLs of the list carry the same time.
        const std::string timestamp = GADStringWithFormat("%lf", platform::Clock::current().now());
        // Entries that are not strings are passed over.
        GADEnumerateObjectsOfClass(&URLStrings, platform::Value::Type::String, [&](const platform::Value& value, bool&) {
            GADPingURLInBackground(GADURLWithString(GADRewardPingURLString(*value.asString(), info, timestamp)), context);
        });
    });
}

std::string GADRewardPingURLString(std::string URLTemplate, const GADRewardInfo& info, const std::string& timestamp) {
    // Without a reward even the timestamp macro stays in the URL as written.
    if (info.reward) {
        GADStringByReplacingMacro(URLTemplate, "gw_tmstmp", timestamp);
        GADStringByReplacingMacro(URLTemplate, "gw_rwd_itm", GADPercentEncodedString(info.reward->type()));
        GADStringByReplacingMacro(URLTemplate, "gw_rwd_amt", info.reward->amountString());
    }
    // A missing user becomes empty text here, whereas missing custom data leaves its macro in
    // place.
    GADStringByReplacingMacro(URLTemplate, "gw_rwd_userid", GADPercentEncodedString(info.userID.value_or("")));
    if (info.customRewardString) {
        GADStringByReplacingMacro(URLTemplate, "gw_rwd_custom_data", GADPercentEncodedString(*info.customRewardString));
    }
    return URLTemplate;
}
