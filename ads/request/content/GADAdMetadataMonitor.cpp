/*
 * Listens for one source's metadata notifications, parses the JSON text they carry, stores the
 * result in the holder and announces the change. make wires up the observer, and
 * handleAdMetadataNotification does the work for each notification. Bad input is logged and ends
 * the handling before the holder is touched.
 */
#include "ads/request/content/GADAdMetadataMonitor.h"

#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/util/GADJSON.h"

using platform::Value;

std::shared_ptr<GADAdMetadataMonitor> GADAdMetadataMonitor::make(const std::shared_ptr<platform::Object>& ad,
                                                                 const std::shared_ptr<GADAdMetadataHolder>& holder,
                                                                 const std::shared_ptr<platform::Object>& messageSource) {
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<GADAdMetadataMonitor> monitor(new GADAdMetadataMonitor());
    monitor->ad_ = ad;
    monitor->holder_ = holder;
    // The monitor owns the observer collection, so a strong pointer in the callback could keep the
    // monitor alive through its own member.
    std::weak_ptr<GADAdMetadataMonitor> weakMonitor = monitor;
    monitor->observers_.addObserverForName(kGADAdMetadataActionNotification, messageSource,
                                           platform::OperationQueue::mainQueue(),
                                           [weakMonitor](const GADNotification& notification) {
                                               if (auto strong = weakMonitor.lock()) strong->handleAdMetadataNotification(notification);
                                           });
    return monitor;
}

void GADAdMetadataMonitor::handleAdMetadataNotification(const GADNotification& notification) {
    const Value::Dictionary* parameters = nullptr;
    if (auto found = notification.userInfo.find("parameters"); found != notification.userInfo.end()) {
        parameters = found->second.asDictionary();
    }
    // Gives none for missing parameters, a missing key or a value that is not text, so the callers
    // need no checks of their own.
    auto text = [&](const char* key) -> std::optional<std::string> {
        if (!parameters) return std::nullopt;
        auto found = parameters->find(key);
        if (found == parameters->end() || !found->second.isString()) return std::nullopt;
        return *found->second.asString();
    };
    const std::optional<std::string> name = text("name");
    const std::optional<std::string> info = text("info");
    if (!info || info->empty()) {
        GADLogErrorEventWithFormat(GADEventContext::rootContext(), "Ad metadata received without a \"%@\" value.",
                                   std::string("info"));
        return;
    }
    platform::Error error;
    const auto metadata = GADJSONDictionaryFromString(*info, &error);
    if (!metadata) {
        GADLogErrorEventWithFormat(GADEventContext::rootContext(), "Failed to deserialize JSON object from string. Error: %@",
                                   error.localizedDescription());
        return;
    }
    // Both strong pointers are held to the end of the method, so the ad cannot disappear between
    // storing the metadata and posting the change.
    auto ad = ad_.lock();
    auto holder = holder_.lock();
    if (!ad || !holder) return;
    // Stored before the post, so an observer that reads the ad on being notified finds the new
    // metadata.
    holder->setAdMetadata(*metadata);
    Value::Dictionary userInfo{{"info", Value(*metadata)}};
    // The name is optional: without it the change is posted with "info" alone.
    if (name) userInfo["name"] = Value(*name);
    GADPostNotification(kGADAdMetadataChangeDidNotification, ad, userInfo);
}
