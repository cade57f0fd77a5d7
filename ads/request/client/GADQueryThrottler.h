#pragma once
// Remembers recent failed requests per ad unit and tells client-side request building to hold a
// request back for a while once an ad unit has failed too often. Off with the built-in settings
// ("unthrottled_query_count", "recent_failed_queries_timespan_ms" and
// "recent_failed_queries_timeout_ms" all 0). Failure times are milliseconds of the SDK's boot
// clock. Safe from any thread: every access to the map is under one lock.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Drops entries from the front of `timestamps` while there are more than `cap`, or while the
// oldest is older than now - span.
void GADPruneTimestamps(std::vector<int64_t>& timestamps, int64_t now, int64_t span, int64_t cap);

class GADQueryThrottler {
public:
    static GADQueryThrottler& sharedInstance();

    void registerFailureForAdUnitID(const std::string& adUnitID);
    // Seconds to wait before a request for the ad unit; 0 when it may go now.
    double throttleDelayForAdUnitID(const std::string& adUnitID);

private:
    GADQueryThrottler() = default;

    std::mutex lock_;
    std::map<std::string, std::vector<int64_t>> failedQueriesMap_;
};
