#pragma once
// Publishes the Now Playing information and the remote commands as an MPRIS player
// (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at /org/mpris/MediaPlayer2) on the
// D-Bus session bus, when the process has one. Desktop media keys and lock screens then drive
// the remote commands, and show the title, the artist and the artwork.
//
// Contract: ensurePublished() may be called from any thread, any number of times; publishing
// happens once, from the main queue, and is skipped silently without a session bus. D-Bus
// method calls arrive on the main thread. The artwork is written to a file under the Caches
// folder and announced as its file URL.

#include <string>

namespace platform {

class MPRISPublisher {
public:
    static void ensurePublished();
    // Main thread: true once the bus name is owned.
    static bool isPublished();
    // "org.mpris.MediaPlayer2.sonvale.instance<pid>".
    static std::string busName();
};

}  // namespace platform
