/*
 * Reports an ad's revenue once two things have happened, in either order: the event named in the
 * configuration and the attachment of the ad. Each observer sets its own flag and then calls the
 * same check, which posts when both are set. The value posted is the configuration's entry without
 * the event name.
 */
#include "ads/measure/impression/GADPaidEventMonitor.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/render/GADAdValue.h"

namespace {

constexpr const char* kAttachedFormatDid = "com.zivire.ad.attached-format.did";
constexpr const char* kRevenueDid = "com.zivire.ad.revenue.did";

}  // namespace

void GADPaidEventMonitor::addMonitorToAd(const std::shared_ptr<platform::Object>& ad, GADMonitorOwner& owner,
                                         const platform::Value::Dictionary& adConfiguration) {
    owner.addMonitor(make(adConfiguration, ad));
}

std::shared_ptr<GADPaidEventMonitor> GADPaidEventMonitor::make(const platform::Value::Dictionary& adConfiguration,
                                                               const std::shared_ptr<platform::Object>& messageSource) {
    if (GADBoolForKey(&adConfiguration, "flow_control")) return nullptr;
    const platform::Value* entry = GADObjectForKeyOfClass(&adConfiguration, "ad_event_value", platform::Value::Type::Dictionary);
    if (!entry) return nullptr;
    const platform::Value::Dictionary& fields = *entry->asDictionary();
    // The parsed value serves only as a validity check; the raw fields are what is posted later.
    if (!GADAdValue::fromDictionary(fields)) return nullptr;
    const platform::Value* eventName = GADObjectForKeyOfClass(&fields, "event_name", platform::Value::Type::String);
    if (!eventName) {
        // Looked up again without the type check, so the log shows the offending value, or a
        // default one when the key is absent.
        auto name = fields.find("event_name");
        GADLogErrorEventWithFormat(GADEventContextForObject(messageSource),
                                   "Missing or invalid paid event name.\nEvent name: %@\nAd configuration: %@",
                                   name == fields.end() ? platform::Value() : name->second, adConfiguration);
        return nullptr;
    }
    platform::Value::Dictionary adValue = fields;
    adValue.erase("event_name");
    std::shared_ptr<GADPaidEventMonitor> monitor(new GADPaidEventMonitor(std::move(adValue), messageSource));
    if (!messageSource) return monitor;
    std::weak_ptr<GADPaidEventMonitor> weak = monitor;
    monitor->observers_.addObserverForName(*eventName->asString(), messageSource, nullptr, [weak](const GADNotification&) {
        if (auto self = weak.lock()) {
            self->eventSeen_ = true;
            self->postPaidEventIfReady();
        }
    });
    monitor->observers_.addObserverForName(kAttachedFormatDid, messageSource, nullptr, [weak](const GADNotification&) {
        if (auto self = weak.lock()) {
            self->attached_ = true;
            self->postPaidEventIfReady();
        }
    });
    return monitor;
}

void GADPaidEventMonitor::postPaidEventIfReady() {
    auto source = messageSource_.lock();
    // The exchange comes last so that an early call does not use up the latch. If the event comes
    // first, attached_ is false and posted_ stays false; the attachment then posts, and a later
    // notice finds posted_ true and returns.
    if (!source || !eventSeen_.load() || !attached_.load() || posted_.exchange(true)) return;
    GADPostNotification(kRevenueDid, source, platform::Value::Dictionary{{"ad_value", platform::Value(adValue_)}});
}
