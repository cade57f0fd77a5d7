#pragma once
// The root node of a container's view state (the main screen, with whether any audio output is
// attached) and the windows of a container the walk goes through.

#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace platform {
class Object;
class UIWindow;
}  // namespace platform

class GADOMIDScreenProcessor : public std::enable_shared_from_this<GADOMIDScreenProcessor> {
public:
    // Reads the audio route now and follows its changes.
    static std::shared_ptr<GADOMIDScreenProcessor> make();

    platform::Value stateForContainer() const;
    // The container's windows on the main screen, in order, without the system's own windows.
    static std::vector<std::shared_ptr<platform::UIWindow>> windowsForContainer(const std::shared_ptr<platform::Object>& container);
    // 1 when the current audio route has no outputs.
    unsigned outputDeviceStatus() const { return outputDeviceStatus_; }

private:
    GADOMIDScreenProcessor() = default;
    void updateOutputDeviceStatus();

    unsigned outputDeviceStatus_ = 0;
    platform::NotificationCenter::ObserverToken routeObserver_;
};
