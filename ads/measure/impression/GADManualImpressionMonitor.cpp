/*
 * Keeps the URL list until a manual impression arrives, then hands it over whole, so the presence
 * of the list doubles as the record that nothing has been pinged yet. Notifications reach the
 * handler through the monitor's queue, but the handler is public and can also be called directly
 * from another thread, which is why the list has a lock as well.
 */
#include "ads/measure/impression/GADManualImpressionMonitor.h"

#include "ads/core/events/GADEventContext.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/request/load/GADAdContent.h"

void GADManualImpressionMonitor::addMonitorToAd(const std::shared_ptr<platform::Object>& ad, GADMonitorOwner& owner,
                                                const platform::Value::Dictionary& adConfiguration) {
    const platform::Value* list = GADObjectForKeyOfClass(&adConfiguration, "manual_tracking_urls", platform::Value::Type::Array);
    if (!list || list->asArray()->empty()) return;
    std::vector<std::string> strings;
    for (const platform::Value& member : *list->asArray()) {
        // Members that are not strings are dropped; an array of numbers alone still attaches a
        // monitor, with an empty list and nothing to ping.
        if (member.isString()) strings.push_back(*member.asString());
    }
    owner.addMonitor(make(ad, std::move(strings)));
}

GADManualImpressionMonitor::GADManualImpressionMonitor(std::vector<std::string> strings)
    : urlStrings_(std::move(strings)), queue_(platform::OperationQueue::make()) {
    queue_->setQualityOfService(platform::QoS::Utility);
    queue_->setMaxConcurrentOperationCount(1);
}

std::shared_ptr<GADManualImpressionMonitor> GADManualImpressionMonitor::make(
    const std::shared_ptr<platform::Object>& ad, std::vector<std::string> manualImpressionURLStrings) {
    std::shared_ptr<GADManualImpressionMonitor> monitor(new GADManualImpressionMonitor(std::move(manualImpressionURLStrings)));
    if (!ad) return monitor;
    std::weak_ptr<GADManualImpressionMonitor> weak = monitor;
    monitor->observers_.addObserverForName(kGADManualImpressionNotification, ad, monitor->queue_,
                                           [weak](const GADNotification& notification) {
                                               if (auto self = weak.lock()) {
                                                   self->handleManualImpressionInContext(
                                                       GADEventContextForObject(notification.object));
                                               }
                                           });
    return monitor;
}

void GADManualImpressionMonitor::handleManualImpressionInContext(std::shared_ptr<GADEventContext> context) {
    std::optional<std::vector<std::string>> strings;
    {
        std::lock_guard guard(lock_);
        strings = std::move(urlStrings_);
        // A moved-from optional still holds a value, so without the reset a second call would pass
        // the check below. With it, the first call takes the list and the next finds nullopt.
        urlStrings_.reset();
    }
    if (!strings) return;
    // An ad without a context of its own still gets its pings, under the root context.
    if (!context) context = GADEventContext::rootContext();
    for (const platform::URL& url : GADURLsFromStrings(*strings)) GADPingURLInBackground(url, context);
}
