#pragma once
// The remote commands the application answers: play, pause and toggle play/pause, as sent by the
// desktop's media keys and lock screen (through the MPRIS player) or by tests.

#include <memory>

#include "platform/audio/MPRemoteCommand.h"

namespace platform {

class MPRemoteCommandCenter {
public:
    static MPRemoteCommandCenter& shared();

    MPRemoteCommand& playCommand() { return *play_; }
    MPRemoteCommand& pauseCommand() { return *pause_; }
    MPRemoteCommand& togglePlayPauseCommand() { return *toggle_; }

    // Removes every target and enables every command (tests).
    void resetForTesting();

private:
    MPRemoteCommandCenter();
    std::shared_ptr<MPRemoteCommand> play_;
    std::shared_ptr<MPRemoteCommand> pause_;
    std::shared_ptr<MPRemoteCommand> toggle_;
};

}  // namespace platform
