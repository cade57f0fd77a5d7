#pragma once
// The byte counters of the machine's network interfaces, as the kernel keeps them for each link
// (every interface that has a link-level address, the loopback included). Read at each call;
// thread-safe. Counters start at the interface's creation and may wrap. Tests set the list.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct InterfaceByteCounters {
    std::string name;
    std::uint64_t receivedBytes = 0;
    std::uint64_t sentBytes = 0;
};

class NetworkInterfaces {
public:
    // In the kernel's order; empty when the interfaces cannot be listed.
    static std::vector<InterfaceByteCounters> byteCounters();

    // The answer of byteCounters() until reset; an empty list is a listing that failed.
    static void setByteCountersForTesting(std::vector<InterfaceByteCounters> counters);
    static void resetForTesting();
};

}  // namespace platform
