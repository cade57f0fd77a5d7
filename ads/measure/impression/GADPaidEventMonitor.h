#pragma once
// Posts the ad's revenue ("com.zivire.ad.revenue.did" with {"ad_value"}) once, after both the
// event the configuration names under "ad_event_value" → "event_name" and the ad's attachment,
// in either order. Not made for flow-control ads, whose revenue comes from the flow-control
// ping's reply instead.

#include <atomic>
#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"

class GADMonitorOwner;

class GADPaidEventMonitor {
public:
    static void addMonitorToAd(const std::shared_ptr<platform::Object>& ad, GADMonitorOwner& owner,
                               const platform::Value::Dictionary& adConfiguration);
    // Null when "flow_control" is true, when "ad_event_value" is no valid ad value or its
    // "event_name" is not text (the last logged).
    static std::shared_ptr<GADPaidEventMonitor> make(const platform::Value::Dictionary& adConfiguration,
                                                     const std::shared_ptr<platform::Object>& messageSource);

    void postPaidEventIfReady();

private:
    GADPaidEventMonitor(platform::Value::Dictionary adValue, const std::shared_ptr<platform::Object>& messageSource)
        : adValue_(std::move(adValue)), messageSource_(messageSource) {}

    // The fields GADAdValue was read from, as the revenue notice carries them.
    const platform::Value::Dictionary adValue_;
    const std::weak_ptr<platform::Object> messageSource_;
    std::atomic<bool> eventSeen_{false};
    std::atomic<bool> attached_{false};
    std::atomic<bool> posted_{false};
    GADObserverCollection observers_;
};
