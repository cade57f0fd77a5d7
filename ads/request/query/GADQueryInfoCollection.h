#pragma once
// The query infos the SDK made, by request identifier, so that an ad string from the
// application's server finds the signals it was requested with. Bounded by
// "query_info_collection_capacity" (oldest evicted first) and by age ("query_info_ttl", the
// oldest expired entries dropped at every add and after every lookup). An ad string with a
// render identifier may be rendered up to its maximum count, each render identifier once; without
// one, its query info is found once.
//
// Contract: the entries live on the serial queue "com.zivire.vorov.n.query-info-collection-lock";
// adds are asynchronous, lookups synchronous (never look up from that queue).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class GADQueryInfo;

class GADQueryInfoCollection {
public:
    static GADQueryInfoCollection& sharedInstance();

    void addQueryInfo(const std::shared_ptr<GADQueryInfo>& queryInfo);
    // None without an entry (error untouched), or with public error 11 "The ad string has
    // already been rendered." when the render identifier was served before.
    std::shared_ptr<GADQueryInfo> queryInfoForRequestID(const std::optional<std::string>& requestID,
                                                        const std::optional<std::string>& renderID,
                                                        uint64_t maxRenderCount, std::optional<platform::Error>& error);
    // Waits for every queued add and clean-up.
    void flushForTesting();
    void removeAllForTesting();

private:
    GADQueryInfoCollection();
    void cleanUpExpiredQueryInfos();
    void cleanUpOverflowingQueryInfos();
    void remove(const std::string& requestID);

    std::vector<std::string> requestIDs_;                                      // lock queue
    std::map<std::string, std::shared_ptr<GADQueryInfo>> queryInfoMap_;        // lock queue
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
};

// The query info an ad string was requested with, found in the shared collection, with the
// string's "fetch_url"; none (logged) when the string is unusable or its query info is unknown
// or used up.
struct GADAdInfoInternal {
    std::shared_ptr<GADQueryInfo> queryInfo;
    platform::Value::Dictionary queryDictionary;
    std::string adString;
    std::optional<std::string> fetchURLString;
};
std::optional<GADAdInfoInternal> GADAdInfoInternalFromAdString(const std::string& adString);
