/*
 * Holds the play, pause and toggle commands in one process-wide object and asks for the MPRIS
 * player whenever that object is requested.
 */
#include "platform/audio/MPRemoteCommandCenter.h"

#include "platform/audio/MPRISPublisher.h"

namespace platform {

MPRemoteCommandCenter& MPRemoteCommandCenter::shared() {
    // Never deleted, so references to the commands stay valid until the process ends.
    static auto* center = new MPRemoteCommandCenter();
    MPRISPublisher::ensurePublished();
    return *center;
}

MPRemoteCommandCenter::MPRemoteCommandCenter()
    : play_(std::make_shared<MPRemoteCommand>("play")),
      pause_(std::make_shared<MPRemoteCommand>("pause")),
      toggle_(std::make_shared<MPRemoteCommand>("togglePlayPause")) {}

void MPRemoteCommandCenter::resetForTesting() {
    play_->resetForTesting();
    pause_->resetForTesting();
    toggle_->resetForTesting();
}

}  // namespace platform
