#pragma once
// Turns ad and creative events into analytics events: "com.zivire.ad.analytics-event" posted on
// the ad ({"name", "id"}, on the posting thread) and the creative's "logRudovEvent" action on the
// message source ("eventName" and "eventId" in its query, read lower-cased as every action's
// query names are; on the main queue). The parameters of an event are the map's entry for its
// name. Without analytics in the application nothing is sent.

#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kGADAnalyticsEventNotification = "com.zivire.ad.analytics-event";
inline constexpr const char* kGADLogRudovEventActionName = "com.zivire.ad.action.received.logRudovEvent";

class GADAnalyticsEventMonitor {
public:
    // initWithAd:messageSource:eventNameToParametersMap:; either source may be null.
    static std::shared_ptr<GADAnalyticsEventMonitor> make(const std::shared_ptr<platform::Object>& ad,
                                                          const std::shared_ptr<platform::Object>& messageSource,
                                                          std::optional<platform::Value::Dictionary> eventNameToParametersMap);

    void logEventWithName(const std::string& name, const std::optional<std::string>& adEventID);

private:
    GADAnalyticsEventMonitor() = default;

    GADObserverCollection observers_;
    platform::Value::Dictionary eventNameToParametersMap_;
};
