#pragma once
// Pings the configuration's "manual_tracking_urls" once, on the first manual impression of the
// ad; later manual impressions ping nothing. The notice is handled on the monitor's own serial
// operation queue.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"

class GADEventContext;
class GADMonitorOwner;

inline constexpr const char* kGADManualImpressionNotification = "com.zivire.ad.manual-impression.did";

class GADManualImpressionMonitor {
public:
    // Attaches nothing when "manual_tracking_urls" is not an array with at least one element.
    static void addMonitorToAd(const std::shared_ptr<platform::Object>& ad, GADMonitorOwner& owner,
                               const platform::Value::Dictionary& adConfiguration);
    static std::shared_ptr<GADManualImpressionMonitor> make(const std::shared_ptr<platform::Object>& ad,
                                                            std::vector<std::string> manualImpressionURLStrings);

    void handleManualImpressionInContext(std::shared_ptr<GADEventContext> context);

private:
    explicit GADManualImpressionMonitor(std::vector<std::string> strings);

    std::mutex lock_;
    std::optional<std::vector<std::string>> urlStrings_;
    const std::shared_ptr<platform::OperationQueue> queue_;
    GADObserverCollection observers_;
};
