/*
 * Copies what a creative reports about its video from notifications into the ad video controller.
 * Two observers on the main queue take out the parameter dictionary and pass it to a handler, one
 * for metadata and one for the current time. Both handlers send their keys through a common
 * reader, which skips missing keys and logs unreadable values. The observers hold the monitor
 * weakly and the monitor holds the controller weakly, so a report that arrives after either has
 * gone is dropped.
 */
#include "ads/video/controller/GADVideoMetadataMonitor.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/render/mraid/GADMRAIDParameters.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "platform/core/DispatchQueue.h"

using platform::Value;

namespace {

// Numbers and texts answer the numeric and boolean readings; other values do not.
bool readable(const Value& value) { return value.isNumber() || value.isString(); }

// The class name of a value that cannot be read, as the error events name it.
std::string className(const Value& value) {
    // Numbers and strings do not get here, because readKey asks for a name only after readable()
    // has refused the value. Any type not listed is named NSNull.
    switch (value.type()) {
        case Value::Type::Array: return "NSArray";
        case Value::Type::Dictionary: return "NSDictionary";
        case Value::Type::Data: return "NSData";
        case Value::Type::Date: return "NSDate";
        default: return "NSNull";
    }
}

// Calls `apply` with the value under `key` when it can be read; reports it otherwise. A page's
// action arrives with its parameter names lower-cased.
template <typename Apply>
void readKey(const Value::Dictionary& parameters, const char* key, const char* error, Apply apply) {
    const Value* found = GADMRAIDParameterValue(&parameters, key);
    // A missing key is no error: the setter is not called, so the controller keeps its earlier
    // value and a report may carry only some of the keys.
    if (!found) return;
    if (readable(*found)) {
        apply(*found);
    } else {
        GADLogErrorEventWithFormat(nullptr, error, className(*found));
    }
}

const Value::Dictionary& parametersOf(const GADNotification& notification) {
    // Static because a reference is returned. The other result points into the notification
    // itself, so callers must not keep it beyond the notification's lifetime.
    static const Value::Dictionary none;
    auto found = notification.userInfo.find("parameters");
    return found != notification.userInfo.end() && found->second.isDictionary() ? *found->second.asDictionary() : none;
}

}  // namespace

std::shared_ptr<GADVideoMetadataMonitor> GADVideoMetadataMonitor::make(const std::shared_ptr<platform::Object>& messageSource,
                                                                       const std::shared_ptr<GADAdVideoController>& controller) {
    std::shared_ptr<GADVideoMetadataMonitor> monitor(new GADVideoMetadataMonitor());
    monitor->controller_ = controller;
    // The monitor owns the observers, so a strong capture in their blocks would keep it alive for
    // good.
    std::weak_ptr<GADVideoMetadataMonitor> weakMonitor = monitor;
    const auto& main = platform::OperationQueue::mainQueue();
    // Registered for this message source, so that reports from another creative do not reach this
    // controller.
    monitor->observers_.addObserverForName(kGADVideoMetaActionNotification, messageSource, main,
                                           [weakMonitor](const GADNotification& notification) {
                                               if (auto self = weakMonitor.lock()) {
                                                   self->handleVideoMetadataAction(parametersOf(notification));
                                               }
                                           });
    monitor->observers_.addObserverForName(kGADVideoTimeUpdateActionNotification, messageSource, main,
                                           [weakMonitor](const GADNotification& notification) {
                                               if (auto self = weakMonitor.lock()) {
                                                   self->handleVideoCurrentTimeUpdate(parametersOf(notification));
                                               }
                                           });
    return monitor;
}

void GADVideoMetadataMonitor::handleVideoMetadataAction(const Value::Dictionary& parameters) {
    auto controller = controller_.lock();
    if (!controller) return;
    // Set before any key is read: the arrival of a metadata report alone marks the video as
    // present, even when its parameters are empty or unreadable.
    controller->setHasVideoContent(true);
    // The keys are independent of each other. If "duration" is an array, an error naming NSArray
    // is logged and "playbackState" and the rest are still applied.
    readKey(parameters, "duration", "Invalid duration parameter type %@",
            [&](const Value& v) { controller->setDuration(static_cast<float>(v.doubleValue())); });
    readKey(parameters, "playbackState", "Invalid playbackState parameter type %@",
            [&](const Value& v) { controller->setVideoPlaybackState(v.integerValue()); });
    readKey(parameters, "muted", "Invalid muted parameter type %@",
            [&](const Value& v) { controller->setVideoMuted(v.boolValue()); });
    readKey(parameters, "aspectRatio", "Invalid aspect ratio parameter type %@",
            [&](const Value& v) { controller->setAspectRatio(v.doubleValue()); });
    readKey(parameters, "customControlsAllowed", "Invalid custom control enabled parameter type %@",
            [&](const Value& v) { controller->setCustomControlsEnabled(v.boolValue()); });
    readKey(parameters, "clickToExpandAllowed", "Invalid click to expand enabled parameter type %@",
            [&](const Value& v) { controller->setClickToExpandEnabled(v.boolValue()); });
}

void GADVideoMetadataMonitor::handleVideoCurrentTimeUpdate(const Value::Dictionary& parameters) {
    auto controller = controller_.lock();
    // Unlike the metadata handler, this one does not mark video content as present; it only moves
    // the current time.
    if (!controller) return;
    readKey(parameters, "currentTime", "Invalid currentTime parameter type %@",
            [&](const Value& v) { controller->setCurrentTime(static_cast<float>(v.doubleValue())); });
}
