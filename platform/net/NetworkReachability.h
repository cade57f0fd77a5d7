#pragma once
// Reachability of the internet (the phone's reachability of the zero address), as
// flags: reachable when the network path is satisfied, with the WWAN flag when it goes through
// a cellular interface. The callback runs on the given queue with the new flags whenever they
// change. Built on the same watcher as NetworkPathMonitor, so NetworkPathMonitor::setTestPath
// drives it too.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/core/DispatchQueue.h"
#include "platform/net/NetworkPath.h"

namespace platform {

enum NetworkReachabilityFlags : uint32_t {
    kNetworkReachabilityFlagsTransientConnection = 1u << 0,
    kNetworkReachabilityFlagsReachable = 1u << 1,
    kNetworkReachabilityFlagsConnectionRequired = 1u << 2,
    kNetworkReachabilityFlagsIsLocalAddress = 1u << 16,
    kNetworkReachabilityFlagsIsDirect = 1u << 17,
    kNetworkReachabilityFlagsIsWWAN = 1u << 18,
};

class NetworkReachability : public std::enable_shared_from_this<NetworkReachability> {
public:
    using Callback = std::function<void(uint32_t flags)>;

    static std::shared_ptr<NetworkReachability> forInternet();
    static uint32_t flagsForPath(const NetworkPath& path);

    uint32_t flags() const;
    // Starts notifying; nullptr callback stops.
    void setCallback(Callback callback, std::shared_ptr<DispatchQueue> queue);

private:
    NetworkReachability() = default;
    void changed(const NetworkPath& path);

    mutable std::mutex mutex_;
    Callback callback_;
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<int> subscription_;
    uint32_t lastFlags_ = 0;
};

}  // namespace platform
