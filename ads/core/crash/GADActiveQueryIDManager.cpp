/*
 * Keeps the list of active query IDs and hands the crash reporter a full copy after each change.
 * Changes run in order on one serial queue, which alone touches the list.
 */
#include "ads/core/crash/GADActiveQueryIDManager.h"

#include <algorithm>

#include "ads/core/crash/GADCrashHandlers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"

std::shared_ptr<GADActiveQueryIDManager> GADActiveQueryIDManager::sharedInstance() {
    // Checked on each call, so callers must handle null even if an earlier call returned the
    // instance.
    if (!GADSettings::sharedInstance()->boolForKey("cr:should_log_query_ids")) return nullptr;
    // Never destroyed: its queue may still run a change while the process exits.
    static const auto* instance = new std::shared_ptr<GADActiveQueryIDManager>(std::make_shared<GADActiveQueryIDManager>());
    return *instance;
}

GADActiveQueryIDManager::GADActiveQueryIDManager()
    : queue_(GADCreateDispatchQueue("com.zivire.vorov.n.query-manager", GADQueueAttribute::Serial,
                                    GADQualityOfService::Utility)) {}

void GADActiveQueryIDManager::addQueryID(const std::optional<std::string>& queryID) {
    queue_->async([this, queryID] {
        GADArrayAddObject(&queryIDs_, queryID ? std::optional<platform::Value>(*queryID) : std::nullopt);
        mirror();
    });
}

void GADActiveQueryIDManager::removeQueryID(const std::string& queryID) {
    queue_->async([this, queryID] {
        // Removes the first match only: an ID added twice needs two removals. An unknown ID leaves
        // the list as it was.
        auto it = std::find(queryIDs_.begin(), queryIDs_.end(), platform::Value(queryID));
        if (it != queryIDs_.end()) queryIDs_.erase(it);
        mirror();
    });
}

void GADActiveQueryIDManager::waitForPendingChangesForTesting() {
    // Returns once the changes queued before it have run.
    queue_->sync([] {});
}

// Call on queue_ only.
void GADActiveQueryIDManager::mirror() {
    std::vector<std::string> identifiers;
    for (const platform::Value& queryID : queryIDs_) identifiers.push_back(*queryID.asString());
    GADCrashReporterSetActiveQueryIDs(identifiers);
}
