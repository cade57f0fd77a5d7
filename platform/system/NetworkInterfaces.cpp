/*
 * Lists each link's byte counters from getifaddrs, unless a test has stored a list, which is then
 * returned instead. A mutex guards that stored list.
 */
#include "platform/system/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <linux/if_link.h>
#include <sys/socket.h>

#include <mutex>
#include <optional>

namespace platform {
namespace {

// Never destroyed, so it stays usable during process exit.
std::mutex& countersLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

std::optional<std::vector<InterfaceByteCounters>>& countersForTesting() {
    static auto* counters = new std::optional<std::vector<InterfaceByteCounters>>();
    return *counters;
}

}  // namespace

std::vector<InterfaceByteCounters> NetworkInterfaces::byteCounters() {
    {
        // The lock covers only the check and the copy; it is released before the kernel is asked.
        std::lock_guard<std::mutex> guard(countersLock());
        if (countersForTesting()) return *countersForTesting();
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::vector<InterfaceByteCounters> counters;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Link-level entries carry the kernel's statistics of the interface.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || entry->ifa_data == nullptr) continue;
        // This structure holds 32-bit counters, so the values wrap to 0 after 4294967295 although
        // the result's fields are 64 bits wide. A difference between two readings must allow for
        // that.
        const auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data);
        counters.push_back({entry->ifa_name, stats->rx_bytes, stats->tx_bytes});
    }
    freeifaddrs(list);
    return counters;
}

void NetworkInterfaces::setByteCountersForTesting(std::vector<InterfaceByteCounters> counters) {
    std::lock_guard<std::mutex> guard(countersLock());
    // An empty list still counts as set; only resetForTesting brings back the kernel's answer.
    countersForTesting() = std::move(counters);
}

void NetworkInterfaces::resetForTesting() {
    std::lock_guard<std::mutex> guard(countersLock());
    countersForTesting().reset();
}

}  // namespace platform
