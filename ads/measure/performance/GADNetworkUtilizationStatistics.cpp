/*
 * Takes readings of the per-interface counters and does arithmetic on them, handling sent and
 * received bytes separately by the same rules. To measure a stretch, a caller keeps an older
 * reading, asks it for an updated one, which corrects wrapped counters, and subtracts the older
 * from that; subtracting a raw later reading could give negative counts. Operations return new
 * values and leave their operands alone, so a reading can be shared freely once made.
 */
#include "ads/measure/performance/GADNetworkUtilizationStatistics.h"

#include <cerrno>

#include "ads/core/logging/GADLogger.h"
#include "platform/system/NetworkInterfaces.h"

namespace {

// The shift is done on a 64-bit one, as shifting a plain int by 32 would be undefined.
constexpr int64_t kCounterRange = int64_t{1} << 32;

// Treats a count below its earlier value as wrapped. With 4294967000 before and 200 now, one step
// of 4294967296 gives 4294967496, so the later subtraction yields 496 bytes moved. A count that
// did not fall is left as read.
GADNetworkUtilizationStatistics::Counts unwrapped(const GADNetworkUtilizationStatistics::Counts& older,
                                                  const GADNetworkUtilizationStatistics::Counts& newer) {
    GADNetworkUtilizationStatistics::Counts result = newer;
    for (auto& [name, count] : result) {
        auto previous = older.find(name);
        if (previous == older.end() || count >= previous->second) continue;
        // Division rounded up: the fewest whole steps that bring the count to at least the earlier
        // one.
        int64_t steps = (previous->second - count + kCounterRange - 1) / kCounterRange;
        count += steps * kCounterRange;
    }
    return result;
}

GADNetworkUtilizationStatistics::Counts sum(const GADNetworkUtilizationStatistics::Counts& left,
                                            const GADNetworkUtilizationStatistics::Counts& right) {
    GADNetworkUtilizationStatistics::Counts result = left;
    // Indexing creates a missing interface with a count of 0, so names found on one side only are
    // kept.
    for (const auto& [name, count] : right) result[name] += count;
    return result;
}

// Only the later reading's interfaces: one that went away in between would otherwise count its
// whole earlier total as negative bytes.
GADNetworkUtilizationStatistics::Counts difference(const GADNetworkUtilizationStatistics::Counts& later,
                                                   const GADNetworkUtilizationStatistics::Counts& earlier) {
    GADNetworkUtilizationStatistics::Counts result = later;
    for (auto& [name, count] : result) {
        auto previous = earlier.find(name);
        // An interface that appeared after the earlier reading has nothing to subtract and keeps
        // its full count.
        if (previous != earlier.end()) count -= previous->second;
    }
    return result;
}

}  // namespace

std::shared_ptr<GADNetworkUtilizationStatistics> GADNetworkUtilizationStatistics::currentStatistics() {
    std::vector<platform::InterfaceByteCounters> interfaces = platform::NetworkInterfaces::byteCounters();
    // An empty list is taken as a failed reading. Returning null rather than an empty value lets
    // the caller tell it from a reading without traffic.
    if (interfaces.empty()) {
        GADLogger::sharedInstance().logFeature("", "error",
                                               "Encountered system error #%d while trying to get network statistics.",
                                               static_cast<int>(errno));
        return nullptr;
    }
    Counts transmitted, received;
    for (const auto& interface : interfaces) {
        transmitted[interface.name] = static_cast<int64_t>(interface.sentBytes);
        received[interface.name] = static_cast<int64_t>(interface.receivedBytes);
    }
    return std::make_shared<GADNetworkUtilizationStatistics>(std::move(transmitted), std::move(received));
}

GADNetworkUtilizationStatistics GADNetworkUtilizationStatistics::updatedStatistics(
    const GADNetworkUtilizationStatistics& current) const {
    return {unwrapped(transmitted_, current.transmitted_), unwrapped(received_, current.received_)};
}

std::shared_ptr<GADNetworkUtilizationStatistics> GADNetworkUtilizationStatistics::updatedStatistics() const {
    auto current = currentStatistics();
    if (!current) return nullptr;
    // The overload with an argument does the correction; this one supplies the reading and wraps
    // the result.
    return std::make_shared<GADNetworkUtilizationStatistics>(updatedStatistics(*current));
}

GADNetworkUtilizationStatistics GADNetworkUtilizationStatistics::plusStatistics(
    const GADNetworkUtilizationStatistics& other) const {
    return {sum(transmitted_, other.transmitted_), sum(received_, other.received_)};
}

GADNetworkUtilizationStatistics GADNetworkUtilizationStatistics::minusStatistics(
    const GADNetworkUtilizationStatistics& other) const {
    return {difference(transmitted_, other.transmitted_), difference(received_, other.received_)};
}
