#pragma once
// What the desktop's sound server says about playback: whether another program's stream is
// playing and the volume of the default output, asked over the server's own protocol.
// Thread-safe.

#include <optional>

namespace platform {

struct SoundServerState {
    bool otherStreamsPlaying = false;  // a stream of another process that is not paused
    float outputVolume = 0;            // the default output's average volume, 0…1
};

class SoundServer {
public:
    // Asks now and blocks the calling thread until the server answers; nullopt when none answers
    // within a few seconds (none runs, or it is stuck).
    static std::optional<SoundServerState> query();
    // For callers that must not wait on the server (the main thread): asks on a thread of its
    // own (one question at a time), waits a tenth of a second for that answer and otherwise
    // returns the last one the server gave (nullopt before any).
    static std::optional<SoundServerState> latest();
    static void forgetForTesting();
};

}  // namespace platform
