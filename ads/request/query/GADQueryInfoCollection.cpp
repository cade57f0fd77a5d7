/*
 * Stores queries by request identifier until the matching ad string comes back, and turns that
 * string into the information needed to load the ad. A map finds the query and a list of
 * identifiers keeps the order of adding, which both clean-ups follow from the oldest on; map and
 * list are touched only on the lock queue. Adding is queued without waiting, while a lookup waits
 * and so sees every query added before it. A lookup also uses up a render, and the last one
 * allowed removes the query.
 */
#include "ads/request/query/GADQueryInfoCollection.h"

#include <algorithm>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/load/GADAdStringFields.h"
#include "ads/request/query/GADQueryInfo.h"

GADQueryInfoCollection& GADQueryInfoCollection::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static auto* instance = new GADQueryInfoCollection();
    return *instance;
}

GADQueryInfoCollection::GADQueryInfoCollection()
    : lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.query-info-collection-lock",
                                                     platform::QoS::UserInteractive)) {}

void GADQueryInfoCollection::addQueryInfo(const std::shared_ptr<GADQueryInfo>& queryInfo) {
    lockQueue_->async([this, queryInfo] {
        if (!queryInfo) return;
        const std::optional<std::string>& requestID = queryInfo->requestIdentifier();
        // A query without an identifier could never be looked up, so it is logged but not stored.
        if (requestID) {
            queryInfoMap_[*requestID] = queryInfo;
            requestIDs_.push_back(*requestID);
        }
        GADTagQueryInfoEventContext(queryInfo->context(), queryInfo->sourceQueryDictionary());
        GADLogGeneralEventWithFormat(queryInfo->context(), "Added GADQueryInfo.");
        // Expired queries go first, so they free places before the capacity check and fewer live
        // ones are evicted.
        cleanUpExpiredQueryInfos();
        cleanUpOverflowingQueryInfos();
    });
}

void GADQueryInfoCollection::remove(const std::string& requestID) {
    requestIDs_.erase(std::remove(requestIDs_.begin(), requestIDs_.end(), requestID), requestIDs_.end());
    queryInfoMap_.erase(requestID);
}

void GADQueryInfoCollection::cleanUpExpiredQueryInfos() {
    while (!requestIDs_.empty()) {
        // A copy is needed: remove shifts the list while it still uses the identifier, so a
        // reference to the front element would change under it.
        std::string first = requestIDs_.front();
        auto it = queryInfoMap_.find(first);
        // The list is in order of adding, so the scan ends at the first query still within its
        // lifetime.
        if (it == queryInfoMap_.end() || !it->second->isExpired()) return;
        // Keeps the query alive past its removal, for the log event below.
        std::shared_ptr<GADQueryInfo> expired = it->second;
        remove(first);
        GADTagQueryInfoEventContext(expired->context(), expired->sourceQueryDictionary());
        GADLogGeneralEventWithFormat(expired->context(), "A GADQueryInfo object expired.");
    }
}

void GADQueryInfoCollection::cleanUpOverflowingQueryInfos() {
    // Compared unsigned, so a negative capacity never evicts.
    uint64_t capacity = static_cast<uint64_t>(GADSettings::sharedInstance()->integerForKey("query_info_collection_capacity"));
    // With a capacity of 2 and three identifiers stored, only the oldest goes. A capacity of 0
    // evicts even the query just added.
    while (requestIDs_.size() > capacity) {
        std::string first = requestIDs_.front();
        auto it = queryInfoMap_.find(first);
        std::shared_ptr<GADQueryInfo> evicted = it == queryInfoMap_.end() ? nullptr : it->second;
        queryInfoMap_.erase(first);
        requestIDs_.erase(requestIDs_.begin());
        if (evicted) {
            GADTagQueryInfoEventContext(evicted->context(), evicted->sourceQueryDictionary());
            GADLogGeneralEventWithFormat(evicted->context(),
                                         "The GADQueryInfoCollection overflowed and had to evict a GADQueryInfo object.");
        }
    }
}

std::shared_ptr<GADQueryInfo> GADQueryInfoCollection::queryInfoForRequestID(const std::optional<std::string>& requestID,
                                                                            const std::optional<std::string>& renderID,
                                                                            uint64_t maxRenderCount,
                                                                            std::optional<platform::Error>& error) {
    std::shared_ptr<GADQueryInfo> found;
    // Check, marking and removal share one block, so two callers with the same render identifier
    // cannot both be served.
    lockQueue_->sync([&] {
        if (!requestID) return;
        auto it = queryInfoMap_.find(*requestID);
        if (it == queryInfoMap_.end()) return;
        std::shared_ptr<GADQueryInfo> queryInfo = it->second;
        GADTagQueryInfoEventContext(queryInfo->context(), queryInfo->sourceQueryDictionary());
        GADLogGeneralEventWithFormat(queryInfo->context(), "Queried GADQueryInfo.");
        if (queryInfo->hasVisitedRenderID(renderID)) {
            error = GADErrorWithCode(GADErrorInternalError, "The ad string has already been rendered.");
            // The render identifier can be dereferenced here, because hasVisitedRenderID is false
            // for a missing one.
            GADLogGeneralEventWithFormat(queryInfo->context(), "The ad string has already been rendered %@, %@.",
                                         *requestID, *renderID);
            return;
        }
        if (renderID && !renderID->empty() && maxRenderCount != 0) {
            queryInfo->setVisitedRenderID(renderID);
            // With a limit of 3, the first and second render leave counts of 1 and 2 and keep the
            // query; the third reaches 3, falls through to the removal and is still served.
            // Without a render identifier or a limit, the first lookup is the only one.
            if (queryInfo->visitedRenderIDCount() < maxRenderCount) {
                found = queryInfo;
                return;
            }
        }
        remove(*requestID);
        found = queryInfo;
    });
    // Queued rather than waited for, so the caller is not held up by the sweep.
    lockQueue_->async([this] { cleanUpExpiredQueryInfos(); });
    return found;
}

void GADQueryInfoCollection::flushForTesting() {
    // The queue is serial, so this empty block returns only after the additions queued before it
    // have run.
    lockQueue_->sync([] {});
}

void GADQueryInfoCollection::removeAllForTesting() {
    lockQueue_->sync([this] {
        requestIDs_.clear();
        queryInfoMap_.clear();
    });
}

std::optional<GADAdInfoInternal> GADAdInfoInternalFromAdString(const std::string& adString) {
    GADLogPublicAPICall("-[GADAdInfoInternal initWithAdString:]", nullptr);
    std::optional<GADAdStringFields> fields = GADAdStringFieldsFromAdString(adString);
    std::optional<std::string> requestID = fields ? fields->requestID : std::nullopt;
    std::optional<std::string> renderID = fields ? fields->renderID : std::nullopt;
    uint64_t maxRenderCount = fields ? fields->maxRenderCount : 0;
    std::optional<platform::Error> error;
    // An ad string that cannot be parsed gives no request identifier, so the lookup finds nothing
    // and sets no error, which leads to the "invalid" text below. Because a lookup uses up the
    // render, a second call with the same string gives none.
    std::shared_ptr<GADQueryInfo> queryInfo =
        GADQueryInfoCollection::sharedInstance().queryInfoForRequestID(requestID, renderID, maxRenderCount, error);
    if (!queryInfo) {
        std::string description = error ? error->localizedDescription() : "The ad string is invalid.";
        GADLogger::sharedInstance().logFeature("0", "error", "<Zivire> %@", description);
        GADLogGeneralEventWithFormat(nullptr, "Cannot find query info for requestID %@. %@", requestID.value_or(""),
                                     description);
        return std::nullopt;
    }
    return GADAdInfoInternal{queryInfo, queryInfo->sourceQueryDictionary(), adString,
                             fields ? fields->fetchURLString : std::nullopt};
}
