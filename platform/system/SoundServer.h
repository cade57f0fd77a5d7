#pragma once
// What the desktop's sound server says about playback: whether another program's stream is
// playing and the volume of the default output. Asked at each call over the server's own
// protocol; nullopt when no server answers within about a second (none runs, or it is stuck).
// Thread-safe; blocks the calling thread while it asks.

#include <optional>

namespace platform {

struct SoundServerState {
    bool otherStreamsPlaying = false;  // a stream of another process that is not paused
    float outputVolume = 0;            // the default output's average volume, 0…1
};

class SoundServer {
public:
    static std::optional<SoundServerState> query();
};

}  // namespace platform
