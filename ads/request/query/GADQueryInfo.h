#pragma once
// What an application forwards to its own server to fetch an ad there: the page's encrypted
// "params" (`query`), kept with the plain signals it was made from so that the ad string the
// server answers can be matched back by request identifier. Immutable after creation except for
// the render identifiers already served, which take the object's own lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Value.h"

class GADEventContext;

class GADQueryInfo {
public:
    GADQueryInfo(std::string queryString, platform::Value::Dictionary sourceQueryDictionary,
                 platform::Value::Dictionary queryDictionary);

    const std::string& query() const { return query_; }
    const std::optional<std::string>& requestIdentifier() const { return requestIdentifier_; }
    const platform::Value::Dictionary& sourceQueryDictionary() const { return sourceQueryDictionary_; }
    const platform::Value::Dictionary& queryDictionary() const { return queryDictionary_; }
    const std::shared_ptr<GADEventContext>& context() const { return context_; }

    // Older than "query_info_ttl" seconds, read now.
    bool isExpired() const;
    bool hasVisitedRenderID(const std::optional<std::string>& renderID) const;
    void setVisitedRenderID(const std::optional<std::string>& renderID);
    uint64_t visitedRenderIDCount() const;

private:
    platform::Value::Dictionary queryDictionary_;
    double creationTimeSinceEpoch_;
    std::shared_ptr<GADEventContext> context_;
    mutable std::mutex lock_;
    std::set<std::string> visitedRenderIDs_;
    std::string query_;
    platform::Value::Dictionary sourceQueryDictionary_;
    std::optional<std::string> requestIdentifier_;
};

// The ad-type word of a public ad format; none for 5 and anything above 6.
std::optional<std::string> GADAdTypeForQueryInfoFormat(int64_t format);
// "" or none: "unspecified"; "requester_type_0" to "_8": "0" to "8"; anything else unchanged.
std::string GADRequesterTypeFromString(const std::optional<std::string>& type);
// From "signal_type", else the "query_info_type" of "extras".
std::string GADRequesterTypeFromSignals(const platform::Value::Dictionary& signals);
// Marks the context as a server-to-server one: "is_scar", "rtype", "ragent", "request_id".
void GADTagQueryInfoEventContext(const std::shared_ptr<GADEventContext>& context,
                                 const platform::Value::Dictionary& signals);
