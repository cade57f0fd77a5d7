/*
 * Connects notifications from an ad's script context to a signal collector and sends the collected
 * value back into that context. Observers set up at creation either replace the tracked view or
 * trigger a view or click answer. Both answers share one path, which replies even when no value
 * could be written.
 */
#include "ads/request/monitor/GADSignalsMonitor.h"

#include "ads/render/web/GADJavascriptEvaluating.h"
#include "platform/ui/kit/UIView.h"

using platform::Value;

namespace {

// The action's parameter as text; empty when absent or not text.
std::string parameter(const GADNotification& notification, const char* key) {
    // A number counts as not text: an event_id of 7 yields an empty string, and the reply then
    // carries an empty event_id.
    const auto parameters = notification.userInfo.find("parameters");
    if (parameters == notification.userInfo.end()) return {};
    const Value* value = parameters->second.find(key);
    return value && value->isString() ? value->stringValue() : std::string();
}

}  // namespace

std::shared_ptr<GADSignalsMonitor> GADSignalsMonitor::make(const std::shared_ptr<platform::Object>& jsContext,
                                                           const std::shared_ptr<platform::Object>& adContent,
                                                           const std::shared_ptr<platform::UIView>& adView,
                                                           std::shared_ptr<GADClickSignalCollecting> collector) {
    std::shared_ptr<GADSignalsMonitor> monitor(new GADSignalsMonitor());
    monitor->adView_ = adView;
    monitor->jsContext_ = jsContext;
    monitor->collector_ = std::move(collector);
    // Observing needs weak_from_this, which works only once a shared_ptr owns the monitor, so it
    // cannot move into the constructor.
    monitor->observe(jsContext, adContent);
    return monitor;
}

void GADSignalsMonitor::observe(const std::shared_ptr<platform::Object>& jsContext,
                                const std::shared_ptr<platform::Object>& adContent) {
    // The monitor owns the observer collection, so blocks holding it strongly would keep it alive
    // for good.
    std::weak_ptr<GADSignalsMonitor> weakSelf = weak_from_this();
    if (adContent) {
        observers_.addObserverForName(kGADNativeAdTrackViewNotification, adContent, nullptr,
                                      [weakSelf](const GADNotification& notification) {
                                          if (auto self = weakSelf.lock())
                                              self->setAdView(notification.userInfoObject<platform::UIView>("view"));
                                      });
    }
    // View tracking is registered above, so a monitor without a script context still follows the
    // ad's view.
    if (!jsContext) return;
    observers_.addObserverForName(kGADGetViewSignalsActionNotification, jsContext, nullptr,
                                  [weakSelf](const GADNotification& notification) {
                                      if (auto self = weakSelf.lock())
                                          self->sendViewSignalsToJSContextWithEventID(parameter(notification, "event_id"));
                                  });
    observers_.addObserverForName(kGADGetClickSignalsActionNotification, jsContext, nullptr,
                                  [weakSelf](const GADNotification& notification) {
                                      if (auto self = weakSelf.lock())
                                          self->sendClickSignalsToJSContextWithEventID(parameter(notification, "event_id"),
                                                                                       parameter(notification, "click_string"));
                                  });
}

void GADSignalsMonitor::sendViewSignalsToJSContextWithEventID(const std::string& eventID) {
    std::string value;
    // A missing collector counts as nothing written. The view may be null here if it was cleared
    // or has been destroyed.
    const bool written = collector_ && collector_->writeViewValue(value, adView_.lock());
    answer("ruzViewSignalsReady", eventID, written, value);
}

void GADSignalsMonitor::sendClickSignalsToJSContextWithEventID(const std::string& eventID, const std::string& clickString) {
    std::string value;
    const bool written = collector_ && collector_->writeClickValue(value, clickString, adView_.lock());
    answer("ruzClickSignalsReady", eventID, written, value);
}

void GADSignalsMonitor::answer(const char* function, const std::string& eventID, bool written, const std::string& value) {
    Value::Dictionary parameters{{"event_id", Value(eventID)}};
    // The "ms" key is left out when nothing was written, which lets the script tell a failure from
    // an empty value; event_id is sent either way.
    if (written) parameters["ms"] = Value(value);
    // The reply is dropped if the context has gone or cannot evaluate functions.
    auto context = std::dynamic_pointer_cast<GADJavascriptEvaluating>(jsContext_.lock());
    if (context) context->asyncEvaluateFunction(function, parameters);
}
