/*
 * Listens to a network path monitor and keeps its latest status and interface types for ad request
 * signals. The monitor is started on the same serial queue that signal readers enter
 * synchronously, so a reader sees the status and both lists from one update.
 */
#include "ads/core/network/GADNetworkPath.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/net/NetworkPathMonitor.h"

std::shared_ptr<GADNetworkPath> GADNetworkPath::sharedInstance() {
    // Checked before the static is touched, so no monitor is created until a call finds the
    // setting on. Turning it off later hides the instance but does not stop its monitor.
    if (!GADSettings::sharedInstance()->boolForKey("enable_network_path_monitor")) return nullptr;
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADNetworkPath>(make());
    return *instance;
}

std::shared_ptr<GADNetworkPath> GADNetworkPath::make() {
    std::shared_ptr<GADNetworkPath> path(new GADNetworkPath());
    // Starting is kept out of the constructor because weak_from_this yields nothing until a
    // shared_ptr owns the object.
    path->start();
    return path;
}

GADNetworkPath::GADNetworkPath()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.network-path", GADQueueAttribute::Serial,
                                        GADQualityOfService::Default)) {}

GADNetworkPath::~GADNetworkPath() {
    // Creation may have failed, which leaves no monitor to cancel.
    if (monitor_) monitor_->cancel();
}

void GADNetworkPath::start() {
    monitor_ = platform::NetworkPathMonitor::make();
    if (!monitor_) {
        GADLogErrorEvent(nullptr, "Failed to create network path monitor");
        // The object stays usable without a monitor: its signals are then two empty lists and no
        // status.
        return;
    }
    std::weak_ptr<GADNetworkPath> weakSelf = weak_from_this();
    monitor_->setUpdateHandler([weakSelf](const platform::NetworkPath& path) {
        auto self = weakSelf.lock();
        if (!self) return;
        self->status_ = platform::Value(static_cast<int64_t>(path.status));
        platform::Value::Array types;
        for (const platform::NetworkInterface& interface : path.availableInterfaces) {
            types.emplace_back(static_cast<int64_t>(interface.type));
        }
        // Copied before the move below empties the local list. After an update with types 1 and 2
        // and then one with none, the current list is empty and the last known one still holds 1
        // and 2.
        if (!types.empty()) self->lastKnownInterfaceTypes_ = types;
        self->interfaceTypes_ = std::move(types);
    });
    monitor_->start(lockQueue_);
}

void GADNetworkPath::addSignalEntriesToMutableDictionary(platform::Value::Dictionary& signals) const {
    lockQueue_->sync([&] {
        if (status_) signals["net_path_status"] = *status_;
        signals["net_path_types"] = platform::Value(interfaceTypes_);
        signals["last_net_path_types"] = platform::Value(lastKnownInterfaceTypes_);
    });
}
