/*
 * Relays an action from the creative's message source to the ad's observers. The payload is
 * rebuilt from the "name" and "info" texts, so no other parameter is passed on. The monitor holds
 * the ad weakly and its observer block holds the monitor weakly, so events are dropped once either
 * is gone.
 */
#include "ads/render/monitors/GADAppEventMonitor.h"

#include "ads/render/monitors/GADActionParameters.h"
#include "ads/request/load/GADAdContent.h"

std::shared_ptr<GADAppEventMonitor> GADAppEventMonitor::make(const std::shared_ptr<GADAdContent>& ad,
                                                             const std::shared_ptr<platform::Object>& messageSource) {
    std::shared_ptr<GADAppEventMonitor> monitor(new GADAppEventMonitor());
    monitor->ad_ = ad;
    std::weak_ptr<GADAppEventMonitor> weakMonitor = monitor;
    monitor->observers_.addObserverForName(kGADAppEventAction, messageSource, platform::OperationQueue::mainQueue(),
                                           [weakMonitor](const GADNotification& notification) {
                                               if (auto strong = weakMonitor.lock()) {
                                                   strong->handleAppEventNotification(notification);
                                               }
                                           });
    return monitor;
}

void GADAppEventMonitor::handleAppEventNotification(const GADNotification& notification) {
    const platform::Value::Dictionary* parameters = GADActionParametersOfNotification(notification);
    std::optional<std::string> name = GADActionParameterString(parameters, "name");
    // An action without a dictionary also ends here, since the reader accepts null. An empty name
    // is still text and goes through.
    if (!name) return;
    auto ad = ad_.lock();
    if (!ad) return;
    platform::Value::Dictionary userInfo{{"name", *name}};
    // Without a text under "info" the key is left out, so observers must expect it to be absent.
    if (std::optional<std::string> info = GADActionParameterString(parameters, "info")) userInfo["info"] = *info;
    GADPostNotification(kGADAdReceiveAppEventNotification, ad, userInfo);
}
