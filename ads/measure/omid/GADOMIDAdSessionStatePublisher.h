#pragma once
// Turns each piece of state around one session into a command for its scripts: the view-state
// tree, application and lock state, the device volume and the last user activity.

#include <memory>
#include <optional>
#include <string>

#include "ads/measure/omid/GADOMIDPublishers.h"
#include "platform/core/Clock.h"

enum class GADOMIDAppState : unsigned { Foregrounded = 0, Backgrounded = 1 };

// "foregrounded", "backgrounded"; nullptr for another number.
const char* GADOMIDAppStateString(GADOMIDAppState state);

class GADOMIDAdSessionStatePublisher {
public:
    GADOMIDAdSessionStatePublisher(std::weak_ptr<GADOMIDCommandPublisher> commandPublisher, std::string adSessionId);

    // Sent only for a walk that began after the last change of the session's ad view; a tree
    // that could not be written becomes an error command. Answers whether anything was sent.
    bool publishNativeViewState(const std::optional<std::string>& hierarchyJSON, platform::TimeInterval timestamp);
    void publishAppState(GADOMIDAppState state);
    void publishLockState(bool locked);
    // The volume as text with two decimals ("0.50").
    void publishDeviceVolume(double volume);
    // {"timestamp": whole milliseconds since 1970}.
    void publishLastActivity(platform::TimeInterval date);
    // Forgets walks that began before now.
    void cleanupAdState();

    // The number formatting of "setDeviceVolume", whatever the process's locale.
    static std::string volumeText(double volume);

private:
    void publish(const std::string& statement);

    std::weak_ptr<GADOMIDCommandPublisher> commandPublisher_;
    std::string adSessionId_;
    platform::TimeInterval timestamp_;
};
