#pragma once
// One remote command (play, pause, toggle): the handlers the application adds, and whether the
// command is enabled. The desktop's media keys and lock screen send commands through the MPRIS
// player; tests send them with send().
//
// Contract: targets may be added and removed from any thread; handlers run on the main thread,
// in the order they were added. "enabled" is key-value observable.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace platform {

class MPRemoteCommand;

enum class MPRemoteCommandHandlerStatus : int64_t {
    Success = 0,
    NoSuchContent = 100,
    NoActionableNowPlayingItem = 110,
    DeviceNotFound = 120,
    CommandFailed = 200,
};

struct MPRemoteCommandEvent {
    const MPRemoteCommand* command = nullptr;
    double timestamp = 0;  // Clock's monotonic time when the command was sent
};

class MPRemoteCommand : public Object {
public:
    using Handler = std::function<MPRemoteCommandHandlerStatus(const MPRemoteCommandEvent&)>;
    using Target = uint64_t;

    explicit MPRemoteCommand(std::string name);

    const std::string& name() const { return name_; }

    Target addTarget(Handler handler);
    void removeTarget(Target target);
    bool hasTargets() const;

    bool isEnabled() const;
    void setEnabled(bool enabled);

    // Delivers the command as the system does, on the main thread (this call waits for it when
    // made elsewhere). A disabled command reaches no handler and fails; a command without
    // handlers answers NoActionableNowPlayingItem. Otherwise every handler runs, and the answer is
    // the first one that is not Success, else Success.
    MPRemoteCommandHandlerStatus send();

    Value valueForKey(std::string_view key) const override;

    void resetForTesting();

private:
    std::string name_;
    mutable std::mutex mutex_;
    std::vector<std::pair<Target, Handler>> targets_;
    Target nextTarget_ = 1;
    bool enabled_ = true;
};

}  // namespace platform
