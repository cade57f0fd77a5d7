/*
 * Holds the process's view of the network path and pushes changes to subscribers. The first
 * subscribe, or the first currentPath without a test path, reads the kernel and starts the thread;
 * run then waits for kernel messages and calls refresh, which passes the new path to publish. A
 * test path overrides the kernel's view. publishMutex_ is taken before mutex_ and stays held while
 * subscribers run, so a subscriber may call currentPath but must not call setTestPath, which would
 * lock publishMutex_ again.
 */
#include "platform/net/NetworkPathWatcher.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

// Never deleted, since the detached thread uses the object until the process ends.
NetworkPathWatcher& NetworkPathWatcher::shared() {
    static NetworkPathWatcher* watcher = new NetworkPathWatcher();
    return *watcher;
}

NetworkPath NetworkPathWatcher::currentPath() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (testPath_) return *testPath_;
    if (!started_) {
        kernelPath_ = NetworkPath::fromKernel();
        startThreadLocked();
    }
    return kernelPath_;
}

void NetworkPathWatcher::subscribe(std::weak_ptr<void> owner, Subscriber subscriber) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
        kernelPath_ = NetworkPath::fromKernel();
        startThreadLocked();
    }
    // Invalid means no baseline yet. Setting one here keeps a refresh that finds the same path
    // from being announced as a change.
    if (lastPublished_.status == NetworkPathStatus::Invalid) lastPublished_ = testPath_ ? *testPath_ : kernelPath_;
    subscribers_.emplace_back(std::move(owner), std::move(subscriber));
}

void NetworkPathWatcher::setTestPath(std::optional<NetworkPath> path) {
    NetworkPath now;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        testPath_ = path;
        // Read anew, as kernelPath_ may never have been filled while a test path answered.
        if (!path) kernelPath_ = NetworkPath::fromKernel();
        now = path ? *path : kernelPath_;
    }
    publish(now);
}

// Call with mutex_ held: testing and setting started_ must be one step, or two threads could
// start.
void NetworkPathWatcher::startThreadLocked() {
    started_ = true;
    std::thread([this] { run(); }).detach();
}

void NetworkPathWatcher::refresh() {
    const NetworkPath fresh = NetworkPath::fromKernel();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kernelPath_ = fresh;
        // The kernel's view is kept current under a test path, but not announced.
        if (testPath_) return;
    }
    publish(fresh);
}

void NetworkPathWatcher::publish(const NetworkPath& path) {
    std::lock_guard<std::mutex> order(publishMutex_);
    std::vector<Subscriber> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (path == lastPublished_) return;
        lastPublished_ = path;
        auto& list = subscribers_;
        // Subscriptions whose owner is gone are removed here, at the next real change. Live ones
        // are copied, so they can be called without mutex_.
        for (auto it = list.begin(); it != list.end();) {
            if (it->first.expired()) {
                it = list.erase(it);
            } else {
                targets.push_back(it->second);
                ++it;
            }
        }
    }
    for (auto& subscriber : targets) subscriber(path);
}

void NetworkPathWatcher::run() {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd >= 0) {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }
    char buffer[8192];
    while (true) {
        if (fd < 0) {
            // No netlink here: look again every two seconds.
            poll(nullptr, 0, 2000);
            refresh();
            continue;
        }
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, -1) <= 0) continue;
        // The content is not parsed: a message only signals that the interfaces need reading
        // again.
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) continue;
        // Drain a burst of messages, then read the interfaces once.
        while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        refresh();
    }
}

}  // namespace platform
