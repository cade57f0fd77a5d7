/*
 * Takes a snapshot of the network from the kernel's address list. fromKernel keeps each usable
 * interface once, has interfaceTypeOf class it by sysfs entries and name, then sorts by
 * preference, so the front of the list is the interface to prefer. The status follows from whether
 * the list is empty.
 */
#include "platform/net/NetworkPath.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>

namespace platform {

bool NetworkPath::usesInterfaceType(NetworkInterfaceType type) const {
    return std::any_of(availableInterfaces.begin(), availableInterfaces.end(),
                       [type](const NetworkInterface& i) { return i.type == type; });
}

// The order of the tests matters: Wi-Fi and cellular hardware can have a device link too, so the
// wired test comes after both. The error_code overloads make a failed lookup count as "not there"
// instead of throwing.
NetworkInterfaceType NetworkPath::interfaceTypeOf(const std::string& name, bool isLoopback) {
    namespace fs = std::filesystem;
    if (isLoopback) return NetworkInterfaceType::Loopback;
    std::error_code ec;
    const fs::path sys = fs::path("/sys/class/net") / name;
    if (fs::exists(sys / "wireless", ec) || fs::exists(sys / "phy80211", ec)) return NetworkInterfaceType::Wifi;
    if (name.rfind("wwan", 0) == 0 || name.rfind("rmnet", 0) == 0) return NetworkInterfaceType::Cellular;
    if (fs::exists(sys / "device", ec) || name.rfind("eth", 0) == 0 || name.rfind("en", 0) == 0) {
        return NetworkInterfaceType::WiredEthernet;
    }
    return NetworkInterfaceType::Other;
}

NetworkPath NetworkPath::fromKernel() {
    NetworkPath path;
    ifaddrs* list = nullptr;
    // On failure the status stays Invalid, which differs from Unsatisfied, the result when no
    // interface qualifies.
    if (getifaddrs(&list) != 0) return path;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs gives a null address for an interface that has none.
        if (!entry->ifa_addr || !entry->ifa_name) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
        const std::string name = entry->ifa_name;
        // The list has an entry per address, so an interface with both IPv4 and IPv6 turns up at
        // least twice.
        const bool seen = std::any_of(path.availableInterfaces.begin(), path.availableInterfaces.end(),
                                      [&](const NetworkInterface& i) { return i.name == name; });
        if (!seen) path.availableInterfaces.push_back({name, interfaceTypeOf(name, false)});
    }
    freeifaddrs(list);
    // Preference as on the phone: wired, then Wi-Fi, then cellular, then the rest.
    auto rank = [](NetworkInterfaceType type) {
        switch (type) {
            case NetworkInterfaceType::WiredEthernet: return 0;
            case NetworkInterfaceType::Wifi: return 1;
            case NetworkInterfaceType::Cellular: return 2;
            default: return 3;
        }
    };
    // Stable, so equals keep the kernel's order: wwan0, eth1, eth0 becomes eth1, eth0, wwan0.
    // NetworkPath equality compares this order too.
    std::stable_sort(path.availableInterfaces.begin(), path.availableInterfaces.end(),
                     [&](const NetworkInterface& a, const NetworkInterface& b) { return rank(a.type) < rank(b.type); });
    path.status = path.availableInterfaces.empty() ? NetworkPathStatus::Unsatisfied : NetworkPathStatus::Satisfied;
    return path;
}

}  // namespace platform
