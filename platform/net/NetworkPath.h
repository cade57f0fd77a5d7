#pragma once
// The state of the device's network connection, as the phone's path monitor reports it: a
// status and the interfaces a connection would use, most preferred first. Read from the
// kernel's interfaces (getifaddrs): an interface counts when it is up, running, not loopback
// and has an IPv4 or IPv6 address.

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The values are the phone's path status codes.
enum class NetworkPathStatus { Invalid = 0, Satisfied = 1, Unsatisfied = 2, Satisfiable = 3 };

// The values are the phone's interface type codes.
enum class NetworkInterfaceType { Other = 0, Wifi = 1, Cellular = 2, WiredEthernet = 3, Loopback = 4 };

struct NetworkInterface {
    std::string name;
    NetworkInterfaceType type = NetworkInterfaceType::Other;
    bool operator==(const NetworkInterface&) const = default;
};

struct NetworkPath {
    NetworkPathStatus status = NetworkPathStatus::Invalid;
    std::vector<NetworkInterface> availableInterfaces;

    bool usesInterfaceType(NetworkInterfaceType type) const;
    // A cellular path costs money, as the phone marks it.
    bool isExpensive() const { return usesInterfaceType(NetworkInterfaceType::Cellular); }
    bool operator==(const NetworkPath&) const = default;

    // The path the kernel's interfaces give now.
    static NetworkPath fromKernel();
    // The type of a Linux interface: wireless ones have /sys/class/net/<name>/wireless, cellular
    // modems are named wwan*, hardware ones have a device link.
    static NetworkInterfaceType interfaceTypeOf(const std::string& name, bool isLoopback);
};

}  // namespace platform
