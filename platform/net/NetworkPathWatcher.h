#pragma once
// Watches the kernel for interface and address changes (a netlink route socket; a refresh every
// two seconds where netlink is unavailable) and tells its subscribers when the network path
// changes. Tests replace the kernel's view with setTestPath(). Created on first use, kept for
// the life of the process.
//
// Contract: subscribers are called on the watcher's own thread (or, for setTestPath, on the
// caller's thread), one change at a time, in the order changes happen; they must only hand the
// path on (to a queue). A subscriber is dropped once its owner is gone.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/net/NetworkPath.h"

namespace platform {

class NetworkPathWatcher {
public:
    using Subscriber = std::function<void(const NetworkPath&)>;

    static NetworkPathWatcher& shared();

    NetworkPath currentPath();
    // `owner` keeps the subscription alive; the watcher holds it weakly.
    void subscribe(std::weak_ptr<void> owner, Subscriber subscriber);

    // nullopt returns to the kernel's view. Subscribers hear the change before this returns.
    void setTestPath(std::optional<NetworkPath> path);

private:
    NetworkPathWatcher() = default;
    void startThreadLocked();
    void run();
    void refresh();
    void publish(const NetworkPath& path);

    std::mutex publishMutex_;  // one change at a time
    std::mutex mutex_;
    bool started_ = false;
    std::optional<NetworkPath> testPath_;
    NetworkPath kernelPath_;
    NetworkPath lastPublished_;
    std::vector<std::pair<std::weak_ptr<void>, Subscriber>> subscribers_;
};

}  // namespace platform
