#include "platform/system/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <linux/if_link.h>
#include <sys/socket.h>

namespace platform {

std::vector<InterfaceByteCounters> NetworkInterfaces::byteCounters() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::vector<InterfaceByteCounters> counters;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Link-level entries carry the kernel's statistics of the interface.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || entry->ifa_data == nullptr) continue;
        const auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data);
        counters.push_back({entry->ifa_name, stats->rx_bytes, stats->tx_bytes});
    }
    freeifaddrs(list);
    return counters;
}

}  // namespace platform
