/*
 * Writes and removes entries in the application's standard user defaults at a creative's request.
 * The observers run on the main queue; withArgs takes out the "args" text and calls the matching
 * method, which parses it as JSON and goes through the result. Each key passes refusedKey before
 * the defaults are touched, and a refused one is skipped while the rest of the batch goes on.
 */
#include "ads/render/monitors/GADLocalStorageMonitor.h"

#include "ads/core/logging/GADLogger.h"
#include "ads/render/monitors/GADActionParameters.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Calls `action` with the action's non-empty "args" text.
GADNotificationCenter::Block withArgs(std::weak_ptr<GADLocalStorageMonitor> weakMonitor,
                                      void (GADLocalStorageMonitor::*action)(const std::string&)) {
    return [weakMonitor, action](const GADNotification& notification) {
        auto monitor = weakMonitor.lock();
        if (!monitor) return;
        std::optional<std::string> args =
            GADActionParameterString(GADActionParametersOfNotification(notification), "args");
        // A missing or empty text ends here without a log entry; a text that fails to parse is
        // logged by the method called below.
        if (!args || args->empty()) return;
        ((*monitor).*action)(*args);
    };
}

// The consent state that the consent SDK and the ads SDK share through the standard defaults: a
// creative must never write or remove it, or an ad could grant itself consent.
bool isConsentKey(const std::string& key) {
    // Both writing and clearing depend on this list, so a further family of consent keys needs its
    // prefix only here.
    for (const char* prefix : {"IABTCF_", "IABGPP_", "IABConsent_", "IABUSPrivacy_", "ump_"}) {
        // With position 0 rfind can match only at the start: "ump_status" is a consent key,
        // "my_ump_status" is not.
        if (key.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// Logs as well as answers, so it should be asked once for each key.
bool refusedKey(const std::string& key) {
    if (!isConsentKey(key)) return false;
    GADLogger::sharedInstance().logFeature(nullptr, "error", "Local storage key reserved for consent refused. Key: %@",
                                           key);
    return true;
}

}  // namespace

std::shared_ptr<GADLocalStorageMonitor> GADLocalStorageMonitor::make(
    const std::shared_ptr<platform::Object>& messageSource) {
    std::shared_ptr<GADLocalStorageMonitor> monitor(new GADLocalStorageMonitor());
    const auto& main = platform::OperationQueue::mainQueue();
    // withArgs takes the monitor as a weak pointer; a shared one would let the monitor's own
    // observers keep it alive.
    monitor->observers_.addObserverForName(
        kGADWriteToLocalStorageAction, messageSource, main,
        withArgs(monitor, &GADLocalStorageMonitor::writeKeyValuesPairsToLocalStorage));
    monitor->observers_.addObserverForName(
        kGADClearLocalStorageKeysAction, messageSource, main,
        withArgs(monitor, &GADLocalStorageMonitor::clearKeyValuePairsFromLocalStorage));
    return monitor;
}

void GADLocalStorageMonitor::writeKeyValuesPairsToLocalStorage(const std::string& json) {
    platform::Error error;
    std::optional<platform::Value::Dictionary> entries = GADLocalStorageEntriesFromArgs(json, &error);
    // A parse failure drops the whole batch before the defaults are opened.
    if (!entries) {
        GADLogger::sharedInstance().logFeature(nullptr, "error", "Error writing K/V pairs to NSUserDefaults. Error: %@",
                                               error);
        return;
    }
    const auto defaults = platform::UserDefaults::standard();
    // Entries are stored one by one under their own names: {"a": 1, "ump_x": 2} stores a, and logs
    // and skips ump_x.
    for (const auto& [key, value] : *entries) {
        if (!refusedKey(key)) defaults->setObject(key, value);
    }
}

void GADLocalStorageMonitor::clearKeyValuePairsFromLocalStorage(const std::string& json) {
    platform::Error error;
    std::optional<std::vector<std::string>> keys = GADLocalStorageKeysFromArgs(json, &error);
    if (!keys) {
        GADLogger::sharedInstance().logFeature(nullptr, "error",
                                               "Error clearing K/V pairs from NSUserDefaults. Error: %@", error);
        return;
    }
    const auto defaults = platform::UserDefaults::standard();
    // Elements that are not texts have been left out by the parser, and an empty array clears
    // nothing.
    for (const auto& key : *keys) {
        if (!refusedKey(key)) defaults->removeObject(key);
    }
}
