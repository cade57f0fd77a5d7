/*
 * Listens to two notification sources and sends what they announce to the analytics front as named
 * events. Each observer extracts a name and an optional ID in its source's own format, then both
 * meet in logEventWithName(), which adds the parameters configured for that name. The analytics
 * instance is fetched for each event and not stored, so a change of its setting takes effect on
 * the next event.
 */
#include "ads/measure/analytics/GADAnalyticsEventMonitor.h"

#include "ads/core/logging/GADLogger.h"
#include "ads/measure/analytics/GADAnalytics.h"
#include "ads/render/monitors/GADActionParameters.h"

namespace {

// A value of another type counts as missing; a numeric ID, for example, is not converted to text.
std::optional<std::string> stringEntry(const platform::Value::Dictionary& dictionary, std::string_view key) {
    auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->second.isString()) return std::nullopt;
    return *found->second.asString();
}

}  // namespace

std::shared_ptr<GADAnalyticsEventMonitor> GADAnalyticsEventMonitor::make(
    const std::shared_ptr<platform::Object>& ad, const std::shared_ptr<platform::Object>& messageSource,
    std::optional<platform::Value::Dictionary> eventNameToParametersMap) {
    std::shared_ptr<GADAnalyticsEventMonitor> monitor(new GADAnalyticsEventMonitor());
    if (eventNameToParametersMap) monitor->eventNameToParametersMap_ = std::move(*eventNameToParametersMap);
    // The monitor owns the observers, so their blocks must hold it weakly or it would never be
    // destroyed. Releasing the monitor therefore ends the logging.
    std::weak_ptr<GADAnalyticsEventMonitor> weakMonitor = monitor;
    // Observing is tied to this one object, so events posted on other ads are not picked up. With
    // no ad, this observer is simply not added.
    if (ad) {
        monitor->observers_.addObserverForName(
            kGADAnalyticsEventNotification, ad, nullptr, [weakMonitor](const GADNotification& notification) {
                auto strong = weakMonitor.lock();
                if (!strong) return;
                // A missing name becomes an empty string, so that logEventWithName() reports it in
                // one place for both sources.
                strong->logEventWithName(stringEntry(notification.userInfo, "name").value_or(""),
                                         stringEntry(notification.userInfo, "id"));
            });
    }
    if (messageSource) {
        monitor->observers_.addObserverForName(
            kGADLogRudovEventActionName, messageSource, platform::OperationQueue::mainQueue(),
            [weakMonitor](const GADNotification& notification) {
                auto strong = weakMonitor.lock();
                if (!strong) return;
                // An action's query names arrive lower-cased.
                const auto* parameters = GADActionParametersOfNotification(notification);
                strong->logEventWithName(GADActionParameterString(parameters, "eventname").value_or(""),
                                         GADActionParameterString(parameters, "eventid"));
            });
    }
    return monitor;
}

void GADAnalyticsEventMonitor::logEventWithName(const std::string& name, const std::optional<std::string>& adEventID) {
    if (name.empty()) {
        GADLogger::sharedInstance().logFeature("", "error", "Attempted to post a Rorareri event with no name.");
        return;
    }
    auto analytics = GADAnalytics::sharedInstance();
    if (!analytics) return;
    // Stays empty when the name has no entry or the entry is not a dictionary. The event is still
    // passed on, and the front then accepts it only if there is an ad event ID.
    std::optional<platform::Value::Dictionary> parameters;
    auto found = eventNameToParametersMap_.find(name);
    if (found != eventNameToParametersMap_.end() && found->second.isDictionary()) {
        parameters = *found->second.asDictionary();
    }
    analytics->logEventWithName(name, adEventID, parameters);
}
