/*
 * Turns network paths into reachability flags and reports when they change. flags computes them on
 * demand from the watcher's current path; setCallback subscribes to the watcher, and changed
 * compares each new path's flags with lastFlags_ before queueing the callback.
 */
#include "platform/net/NetworkReachability.h"

#include "platform/net/NetworkPathWatcher.h"

namespace platform {

std::shared_ptr<NetworkReachability> NetworkReachability::forInternet() {
    return std::shared_ptr<NetworkReachability>(new NetworkReachability());
}

uint32_t NetworkReachability::flagsForPath(const NetworkPath& path) {
    if (path.status != NetworkPathStatus::Satisfied) return 0;
    uint32_t flags = kNetworkReachabilityFlagsReachable;
    // Cellular must be the preferred interface, not just present: eth0 before wwan0 gives only
    // Reachable, wwan0 alone adds IsWWAN.
    if (path.usesInterfaceType(NetworkInterfaceType::Cellular) &&
        (path.availableInterfaces.empty() || path.availableInterfaces.front().type == NetworkInterfaceType::Cellular)) {
        flags |= kNetworkReachabilityFlagsIsWWAN;
    }
    return flags;
}

uint32_t NetworkReachability::flags() const { return flagsForPath(NetworkPathWatcher::shared().currentPath()); }

void NetworkReachability::setCallback(Callback callback, std::shared_ptr<DispatchQueue> queue) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = std::move(callback);
        queue_ = std::move(queue);
        if (!callback_) {
            subscription_.reset();
            return;
        }
        // Replacing a callback keeps the subscription and lastFlags_, so the watcher never holds
        // two entries for it.
        if (subscription_) return;
        subscription_ = std::make_shared<int>(0);
        // The starting point for comparison: the callback hears later changes, not the present
        // state.
        lastFlags_ = flagsForPath(NetworkPathWatcher::shared().currentPath());
    }
    std::weak_ptr<NetworkReachability> weak = shared_from_this();
    NetworkPathWatcher::shared().subscribe(subscription_, [weak](const NetworkPath& path) {
        if (auto self = weak.lock()) self->changed(path);
    });
}

void NetworkReachability::changed(const NetworkPath& path) {
    const uint32_t flags = flagsForPath(path);
    Callback callback;
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Different paths can give equal flags, as when Wi-Fi gives way to Ethernet, and then
        // nothing is sent.
        if (!callback_ || flags == lastFlags_) return;
        lastFlags_ = flags;
        callback = callback_;
        queue = queue_ ? queue_ : DispatchQueue::main();
    }
    queue->async([callback, flags] { callback(flags); });
}

}  // namespace platform
