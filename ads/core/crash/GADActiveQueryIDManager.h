#pragma once
// The query identifiers of the ads still alive, mirrored into the crash context at every change
// (distinct identifiers joined by ","), so that a crash record names them on its "zid" line.
// An identifier is present once per live ad that carries it. Changes run in order on the
// manager's serial queue.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/util/GADCollectionHelpers.h"
#include "platform/core/DispatchQueue.h"

class GADActiveQueryIDManager {
public:
    // The one manager, or none while the setting "cr:should_log_query_ids" is false (read at
    // every call).
    static std::shared_ptr<GADActiveQueryIDManager> sharedInstance();

    GADActiveQueryIDManager();
    // A missing identifier is not added (reported as the array helpers report it).
    void addQueryID(const std::optional<std::string>& queryID);
    // Removes the first equal identifier, when there is one; the mirror is rewritten either way.
    void removeQueryID(const std::string& queryID);
    // Runs after every change submitted so far.
    void waitForPendingChangesForTesting();

private:
    void mirror();

    std::shared_ptr<platform::DispatchQueue> queue_;
    GADArray queryIDs_;  // strings, only on queue_
};
