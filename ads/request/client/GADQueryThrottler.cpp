/*
 * Keeps a list of failure times for each ad unit, oldest first, and answers with a delay while
 * enough of them are recent. Registering and asking both read the settings anew and prune the list
 * under the lock, so changed settings apply from the next call.
 */
#include "ads/request/client/GADQueryThrottler.h"

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/settings/GADSettings.h"

// Needs ascending times, since the first recent entry ends the scan. With now 1000, span 300 and
// cap 2, {600, 800, 900} loses 600 to the cap and stops at 800, which is not below 700.
void GADPruneTimestamps(std::vector<int64_t>& timestamps, int64_t now, int64_t span, int64_t cap) {
    while (!timestamps.empty()) {
        if (static_cast<int64_t>(timestamps.size()) > cap) {
            timestamps.erase(timestamps.begin());
        } else if (timestamps.front() >= now - span) {
            return;
        } else {
            timestamps.erase(timestamps.begin());
        }
    }
}

GADQueryThrottler& GADQueryThrottler::sharedInstance() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static GADQueryThrottler* const instance = new GADQueryThrottler();
    return *instance;
}

void GADQueryThrottler::registerFailureForAdUnitID(const std::string& adUnitID) {
    if (adUnitID.empty()) return;
    const auto& settings = GADSettings::sharedInstance();
    const int64_t count = settings->longLongForKey("unthrottled_query_count");
    const int64_t span = settings->longLongForKey("recent_failed_queries_timespan_ms");
    if (count == 0 || span < 1) return;
    std::lock_guard<std::mutex> guard(lock_);
    auto& failures = failedQueriesMap_[adUnitID];
    const int64_t now = GADMillisecondsSinceBoot();
    // The time is read under the lock, so threads append in the ascending order that pruning
    // needs.
    failures.push_back(now);
    GADPruneTimestamps(failures, now, span, count);
}

double GADQueryThrottler::throttleDelayForAdUnitID(const std::string& adUnitID) {
    if (adUnitID.empty()) return 0;
    const auto& settings = GADSettings::sharedInstance();
    const int64_t count = settings->longLongForKey("unthrottled_query_count");
    const int64_t span = settings->longLongForKey("recent_failed_queries_timespan_ms");
    const int64_t timeout = settings->longLongForKey("recent_failed_queries_timeout_ms");
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = failedQueriesMap_.find(adUnitID);
    if (found == failedQueriesMap_.end()) return 0;
    auto& failures = found->second;
    if (!failures.empty()) GADPruneTimestamps(failures, GADMillisecondsSinceBoot(), span, count);
    // With a count of 3, the third recent failure starts the delay, which ends once pruning leaves
    // two. The division is in whole seconds: 2500 ms gives 2.
    if (count != 0 && static_cast<int64_t>(failures.size()) >= count) return static_cast<double>(timeout / 1000);
    return 0;
}
