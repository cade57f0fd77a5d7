/*
 * Carries path changes from the shared watcher to a handler on the caller's queue. Both the first
 * path and later changes pass through deliver, which queues a block that stores the path and calls
 * the handler. The mutex is released before the handler runs, so a handler may call back into the
 * monitor.
 */
#include "platform/net/NetworkPathMonitor.h"

#include "platform/net/NetworkPathWatcher.h"

namespace platform {

std::shared_ptr<NetworkPathMonitor> NetworkPathMonitor::make() {
    return std::shared_ptr<NetworkPathMonitor>(new NetworkPathMonitor());
}

void NetworkPathMonitor::setUpdateHandler(UpdateHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void NetworkPathMonitor::start(std::shared_ptr<DispatchQueue> queue) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second start does nothing, nor does one after cancel: cancelled_ is never cleared.
        if (queue_ || cancelled_) return;
        queue_ = std::move(queue);
        subscription_ = std::make_shared<int>(0);
    }
    // Weak, because the watcher outlives every monitor and a strong reference in its list would
    // keep this one alive.
    std::weak_ptr<NetworkPathMonitor> weak = shared_from_this();
    auto& watcher = NetworkPathWatcher::shared();
    watcher.subscribe(subscription_, [weak](const NetworkPath& path) {
        if (auto self = weak.lock()) self->deliver(path);
    });
    // Read after subscribing, so a change between the two steps is not missed.
    deliver(watcher.currentPath());
}

void NetworkPathMonitor::deliver(const NetworkPath& path) {
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_ || !queue_) return;
        queue = queue_;
    }
    std::weak_ptr<NetworkPathMonitor> weak = shared_from_this();
    queue->async([weak, path] {
        auto self = weak.lock();
        if (!self) return;
        UpdateHandler handler;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            // Checked again because cancel may have come while the block waited in the queue.
            if (self->cancelled_) return;
            self->current_ = path;
            handler = self->handler_;
        }
        if (handler) handler(path);
    });
}

void NetworkPathMonitor::cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    subscription_.reset();
}

NetworkPath NetworkPathMonitor::currentPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void NetworkPathMonitor::setTestPath(std::optional<NetworkPath> path) {
    NetworkPathWatcher::shared().setTestPath(std::move(path));
}

}  // namespace platform
