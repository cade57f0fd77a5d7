#pragma once
// Keeps what one SDK Core page asks to survive the process: its named state texts ("saveState",
// stored as one JSON object under "sdk-core-state" of the key/value storage, handed back at
// activation), its new constants ("setSdkConstants", applied through the controller's current
// page without touching the experiment identifiers) and the consent configuration it computed
// ("setUserPreferences", handed to the user preferences with its "start_signals_timestamp").
//
// Contract:
//  - Only actions posted by the given message source count. Saves run on the main queue, the
//    constants and preferences on the posting thread; the monitor is observed for exactly its own life.
//  - Stored state that does not parse as a JSON object starts over as {"version": 1}.

#include <memory>
#include <mutex>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"

class GADPersistentStateMonitor : public std::enable_shared_from_this<GADPersistentStateMonitor> {
public:
    static std::shared_ptr<GADPersistentStateMonitor> make(const std::shared_ptr<platform::Object>& messageSource);

    platform::Value::Dictionary savedState() const;

private:
    GADPersistentStateMonitor();
    void saveState(const GADNotification& notification);
    static void updateSettings(const GADNotification& notification);
    static void setUserPreferences(const GADNotification& notification);

    GADObserverCollection observers_;
    mutable std::mutex lock_;
    platform::Value::Dictionary state_;
};
