#pragma once
// A path monitor (as the phone's): once started on a queue, its update handler gets
// the current path at once and then every change of it, on that queue, in order. cancel() stops
// further updates (one already handed to the queue may still run). Tests set the path with
// NetworkPathMonitor::setTestPath, which every monitor hears.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/core/DispatchQueue.h"
#include "platform/net/NetworkPath.h"

namespace platform {

class NetworkPathMonitor : public std::enable_shared_from_this<NetworkPathMonitor> {
public:
    using UpdateHandler = std::function<void(const NetworkPath&)>;

    static std::shared_ptr<NetworkPathMonitor> make();

    void setUpdateHandler(UpdateHandler handler);
    void start(std::shared_ptr<DispatchQueue> queue);
    void cancel();
    NetworkPath currentPath() const;

    // nullopt returns to the kernel's interfaces.
    static void setTestPath(std::optional<NetworkPath> path);

private:
    NetworkPathMonitor() = default;
    void deliver(const NetworkPath& path);

    mutable std::mutex mutex_;
    UpdateHandler handler_;
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<int> subscription_;  // lifetime token for the watcher
    bool cancelled_ = false;
    NetworkPath current_;
};

}  // namespace platform
