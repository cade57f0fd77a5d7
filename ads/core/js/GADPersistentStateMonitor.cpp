/*
 * Turns three kinds of page action into lasting effects on native state. Named state texts are
 * merged into one in-memory dictionary, which is written to storage as a whole after each save and
 * read back when the next monitor is built. Constants and user preferences are not kept here:
 * their handlers are static and pass the parameters straight on. The mutex guards only the
 * dictionary, which the saves and the readers of the saved state share.
 */
#include "ads/core/js/GADPersistentStateMonitor.h"

#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/prefs/GADUserPreferences.h"
#include "ads/core/prefs/GADUserPreferencesAction.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/util/GADJSON.h"

namespace {
constexpr const char* kStateStorageKey = "sdk-core-state";

// The pointer borrows from the notification and is valid only while that lives; none when
// "parameters" is missing or is not a dictionary.
const platform::Value::Dictionary* parametersOf(const GADNotification& notification) {
    auto it = notification.userInfo.find("parameters");
    return it == notification.userInfo.end() ? nullptr : it->second.asDictionary();
}
}  // namespace

GADPersistentStateMonitor::GADPersistentStateMonitor() {
    auto stored = GADJSONDictionaryFromString(GADSQLStorage::sharedInstance()->stringForKey(kStateStorageKey));
    state_ = stored ? std::move(*stored) : platform::Value::Dictionary{{"version", platform::Value(1)}};
}

std::shared_ptr<GADPersistentStateMonitor> GADPersistentStateMonitor::make(
    const std::shared_ptr<platform::Object>& messageSource) {
    std::shared_ptr<GADPersistentStateMonitor> monitor(new GADPersistentStateMonitor());
    // The monitor owns its observers, so a strong capture in the block would form a cycle and keep
    // the monitor alive for good.
    std::weak_ptr<GADPersistentStateMonitor> weak = monitor;
    monitor->observers_.addObserverForName("com.zivire.ad.action.received.saveState", messageSource,
                                           platform::OperationQueue::mainQueue(), [weak](const GADNotification& n) {
                                               if (auto self = weak.lock()) self->saveState(n);
                                           });
    monitor->observers_.addObserverForName("com.zivire.ad.action.received.setSdkConstants", messageSource, nullptr,
                                           [](const GADNotification& n) { updateSettings(n); });
    monitor->observers_.addObserverForName("com.zivire.ad.action.received.setUserPreferences", messageSource, nullptr,
                                           [](const GADNotification& n) { setUserPreferences(n); });
    return monitor;
}

// Returns a copy, so the caller can serialise it without holding the lock.
platform::Value::Dictionary GADPersistentStateMonitor::savedState() const {
    std::lock_guard<std::mutex> lock(lock_);
    return state_;
}

// Saving "x" under "a" into {"version": 1} stores {"version": 1, "a": "x"}; a second save under
// "a" replaces the first.
void GADPersistentStateMonitor::saveState(const GADNotification& notification) {
    const auto* parameters = parametersOf(notification);
    const platform::Value* key = nullptr;
    const platform::Value* state = nullptr;
    if (parameters) {
        if (auto it = parameters->find("key"); it != parameters->end()) key = &it->second;
        if (auto it = parameters->find("state"); it != parameters->end()) state = &it->second;
    }
    if (!key || !key->asString() || !state || !state->asString()) {
        GADLogErrorEvent(nullptr, "Failed to save SDKCore state. Key or state type is empty or invalid.");
        return;
    }
    std::optional<std::string> json;
    {
        // Changing and serialising under one lock makes the text match exactly this state; the
        // storage write then happens outside it, so readers don't wait for the database.
        std::lock_guard<std::mutex> lock(lock_);
        state_[*key->asString()] = *state;
        json = GADJSONStringFromObject(platform::Value(state_));
    }
    if (json) GADSQLStorage::sharedInstance()->setString(*json, kStateStorageKey);
}

void GADPersistentStateMonitor::updateSettings(const GADNotification& notification) {
    const auto* parameters = parametersOf(notification);
    if (!parameters) return;
    // With no active page the constants are dropped, not queued.
    if (auto context = GADJSContextController::sharedInstance()->SDKCoreContext()) {
        context->updateSDKCoreConstants(*parameters, false);
    }
}

void GADPersistentStateMonitor::setUserPreferences(const GADNotification& notification) {
    const auto* parameters = parametersOf(notification);
    if (!parameters) return;
    platform::Error error;
    std::optional<GADUserPreferencesUpdate> update = GADUserPreferencesUpdateFromParameters(*parameters, &error);
    if (!update) {
        GADLogErrorEventWithFormat(nullptr, "Invalid user preferences. Error: %@", error.localizedDescription());
        return;
    }
    GADUserPreferences::sharedInstance()->setPreferencesConfiguration(std::move(update->configuration), update->timestamp);
}
