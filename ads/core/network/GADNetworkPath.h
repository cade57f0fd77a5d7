#pragma once
// The device's network path as signals for ad requests: "net_path_status" (once the monitor has
// reported), "net_path_types" (the current path's interface types, in the path's order) and
// "last_net_path_types" (the last non-empty list); both lists start empty.
#include <memory>
#include <optional>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

namespace platform {
class NetworkPathMonitor;
}

class GADNetworkPath : public std::enable_shared_from_this<GADNetworkPath> {
public:
    // None while "enable_network_path_monitor" is false (read at every call).
    static std::shared_ptr<GADNetworkPath> sharedInstance();
    // An instance of its own, watching the path from now on.
    static std::shared_ptr<GADNetworkPath> make();
    ~GADNetworkPath();

    void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& signals) const;

private:
    GADNetworkPath();
    void start();

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::shared_ptr<platform::NetworkPathMonitor> monitor_;
    // On lockQueue_ only.
    std::optional<platform::Value> status_;
    platform::Value::Array interfaceTypes_;
    platform::Value::Array lastKnownInterfaceTypes_;
};
