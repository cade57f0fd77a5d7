#pragma once
// Decides, by the configuration's "impression_type", which notice of the ad counts as its
// impression, and re-posts that notice as "com.zivire.ad.impression.did" with the same object
// and user info: 1 the one-pixel impression, 2 the attachment, 3 nothing; any other type (the
// default -1 among them) observes nothing and logs "Invalid impression type: %ld".

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"

class GADMonitorOwner;

inline constexpr const char* kGADAdImpressionDidNotification = "com.zivire.ad.impression.did";

class GADImpressionMonitor {
public:
    static void addMonitorToAd(const std::shared_ptr<platform::Object>& ad, GADMonitorOwner& owner,
                               const platform::Value::Dictionary& adConfiguration);
    static std::shared_ptr<GADImpressionMonitor> make(const std::shared_ptr<platform::Object>& ad,
                                                      int64_t impressionDefinition);

private:
    GADImpressionMonitor() = default;
    GADObserverCollection observers_;
};
