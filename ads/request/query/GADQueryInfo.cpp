/*
 * Holds one query with the signals behind it, and turns signals into the words used for event
 * logging. The request identifier is drawn from the signals at creation and the age is counted
 * from that moment. Render identifiers are added later under the object's lock, and their count
 * tells the collection when a query is used up.
 */
#include "ads/request/query/GADQueryInfo.h"

#include "ads/core/events/GADEventContext.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "platform/core/Clock.h"

namespace {

// Seconds between 1970-01-01 and 2001-01-01.
constexpr double kReferenceDateOffset = 978307200;

double nowSinceReferenceDate() { return platform::Clock::current().now() - kReferenceDateOffset; }

// An entry of another type counts as missing, so callers need not tell the two cases apart.
std::optional<std::string> stringEntry(const platform::Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

}  // namespace

// The request identifier is read from the stored dictionary, not the moved-from parameter, so
// sourceQueryDictionary_ must stay declared before requestIdentifier_.
GADQueryInfo::GADQueryInfo(std::string queryString, platform::Value::Dictionary sourceQueryDictionary,
                           platform::Value::Dictionary queryDictionary)
    : queryDictionary_(std::move(queryDictionary)),
      creationTimeSinceEpoch_(nowSinceReferenceDate()),
      context_(GADEventContext::make(GADEventContext::rootContext(), "query_info_collection")),
      query_(std::move(queryString)),
      sourceQueryDictionary_(std::move(sourceQueryDictionary)),
      requestIdentifier_(stringEntry(sourceQueryDictionary_, "request_id")) {}

bool GADQueryInfo::isExpired() const {
    // Both times count from 2001, so the offset cancels out. The comparison is strict: with a
    // limit of 3600, an age of exactly 3600 seconds is not yet expired.
    return nowSinceReferenceDate() - creationTimeSinceEpoch_ > GADSettings::sharedInstance()->doubleForKey("query_info_ttl");
}

bool GADQueryInfo::hasVisitedRenderID(const std::optional<std::string>& renderID) const {
    if (!renderID || renderID->empty()) return false;
    std::lock_guard<std::mutex> lock(lock_);
    return visitedRenderIDs_.count(*renderID) != 0;
}

void GADQueryInfo::setVisitedRenderID(const std::optional<std::string>& renderID) {
    std::lock_guard<std::mutex> lock(lock_);
    GADSetAddObject(&visitedRenderIDs_, renderID);
}

uint64_t GADQueryInfo::visitedRenderIDCount() const {
    std::lock_guard<std::mutex> lock(lock_);
    // A set holds each identifier once, so this counts distinct renders, not calls.
    return visitedRenderIDs_.size();
}

std::optional<std::string> GADAdTypeForQueryInfoFormat(int64_t format) {
    switch (format) {
        case 0: return "banner";
        case 1: return "interstitial";
        case 2: return "rewarded";
        case 3: return "native";
        case 4: return "rewarded_interstitial";
        case 6: return "app_open_ad";
        default: return std::nullopt;
    }
}

std::string GADRequesterTypeFromString(const std::optional<std::string>& type) {
    if (!type || type->empty()) return "unspecified";
    const std::string prefix = "requester_type_";
    // The prefix has 15 characters, so only a 16-character string can match: "requester_type_3"
    // gives "3", while "requester_type_9" and "requester_type_12" come back whole.
    if (type->size() == prefix.size() + 1 && type->compare(0, prefix.size(), prefix) == 0) {
        char digit = type->back();
        if (digit >= '0' && digit <= '8') return std::string(1, digit);
    }
    return *type;
}

std::string GADRequesterTypeFromSignals(const platform::Value::Dictionary& signals) {
    std::optional<std::string> type = stringEntry(signals, "signal_type");
    // Only a missing or non-string "signal_type" falls back to "extras"; an empty one is kept and
    // ends as "unspecified".
    if (!type) {
        auto extras = signals.find("extras");
        if (extras != signals.end() && extras->second.asDictionary()) {
            type = stringEntry(*extras->second.asDictionary(), "query_info_type");
        }
    }
    return GADRequesterTypeFromString(type);
}

void GADTagQueryInfoEventContext(const std::shared_ptr<GADEventContext>& context,
                                 const platform::Value::Dictionary& signals) {
    if (!context) return;
    context->setUserInfoObject(platform::Value(1), "is_scar");
    // Set in every case, if only to "unspecified"; the agent and request identifier below are set
    // only when the signals carry them as strings.
    context->setUserInfoObject(platform::Value(GADRequesterTypeFromSignals(signals)), "rtype");
    if (auto agent = stringEntry(signals, "request_agent")) context->setUserInfoObject(platform::Value(*agent), "ragent");
    if (auto request = stringEntry(signals, "request_id")) context->setUserInfoObject(platform::Value(*request), "request_id");
}
