#pragma once
// Lets a creative store values for the application: "writeToLocalStorage" writes the entries of
// a JSON object into the standard user defaults, "clearLocalStorageKeys" removes the keys of a
// JSON array. Malformed texts are logged and change nothing. Keys of the consent state shared with
// the consent SDK (IAB and consent-SDK prefixes) are refused, each with a log line. Main thread.

#include <memory>
#include <string>

#include "ads/core/events/GADObserverCollection.h"

inline constexpr const char* kGADWriteToLocalStorageAction = "com.zivire.ad.action.received.writeToLocalStorage";
inline constexpr const char* kGADClearLocalStorageKeysAction = "com.zivire.ad.action.received.clearLocalStorageKeys";

class GADLocalStorageMonitor {
public:
    static std::shared_ptr<GADLocalStorageMonitor> make(const std::shared_ptr<platform::Object>& messageSource);

    void writeKeyValuesPairsToLocalStorage(const std::string& json);
    void clearKeyValuePairsFromLocalStorage(const std::string& json);

private:
    GADLocalStorageMonitor() = default;

    GADObserverCollection observers_;
};
