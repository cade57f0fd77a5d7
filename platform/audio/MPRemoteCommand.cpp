/*
 * Keeps a list of handlers under a mutex and runs them when a remote command is sent. Registration
 * may come from any thread, while send() moves to the main queue, copies the list under the lock
 * and calls the handlers after releasing it. The same mutex guards the enabled flag, whose changes
 * are announced to observers.
 */
#include "platform/audio/MPRemoteCommand.h"

#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

namespace platform {

MPRemoteCommand::MPRemoteCommand(std::string name) : name_(std::move(name)) {}

MPRemoteCommand::Target MPRemoteCommand::addTarget(Handler handler) {
    std::lock_guard lock(mutex_);
    const Target target = nextTarget_++;
    targets_.emplace_back(target, std::move(handler));
    return target;
}

void MPRemoteCommand::removeTarget(Target target) {
    std::lock_guard lock(mutex_);
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [target](const auto& t) { return t.first == target; }),
                   targets_.end());
}

bool MPRemoteCommand::hasTargets() const {
    std::lock_guard lock(mutex_);
    return !targets_.empty();
}

bool MPRemoteCommand::isEnabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void MPRemoteCommand::setEnabled(bool enabled) {
    // Both notifications stay outside the lock: an observer that reads isEnabled() takes the same
    // non-recursive mutex and would deadlock.
    willChangeValue("enabled");
    {
        std::lock_guard lock(mutex_);
        enabled_ = enabled;
    }
    didChangeValue("enabled");
}

MPRemoteCommandHandlerStatus MPRemoteCommand::send() {
    MPRemoteCommandHandlerStatus result = MPRemoteCommandHandlerStatus::CommandFailed;
    DispatchQueue::main()->sync([this, &result] {
        std::vector<Handler> handlers;
        {
            std::lock_guard lock(mutex_);
            if (!enabled_) return;
            // Copied so that a handler can add or remove targets without deadlocking; one removed
            // during the send still runs.
            for (const auto& target : targets_) handlers.push_back(target.second);
        }
        if (handlers.empty()) {
            result = MPRemoteCommandHandlerStatus::NoActionableNowPlayingItem;
            return;
        }
        const MPRemoteCommandEvent event{this, Clock::current().monotonic()};
        result = MPRemoteCommandHandlerStatus::Success;
        for (const Handler& handler : handlers) {
            const MPRemoteCommandHandlerStatus status = handler(event);
            // The first answer other than Success sticks: Success, NoSuchContent, CommandFailed
            // gives NoSuchContent.
            if (result == MPRemoteCommandHandlerStatus::Success) result = status;
        }
    });
    return result;
}

Value MPRemoteCommand::valueForKey(std::string_view key) const {
    if (key == "enabled") return Value(isEnabled());
    return Object::valueForKey(key);
}

void MPRemoteCommand::resetForTesting() {
    {
        std::lock_guard lock(mutex_);
        // nextTarget_ keeps counting, so an old target number does not match a handler added
        // later.
        targets_.clear();
    }
    setEnabled(true);
}

}  // namespace platform
