#pragma once
// The bridge between the main queue and GLib's default main context. Internal to platform_core;
// keeps GLib types out of every other file.

#include <functional>

namespace platform {

class MainContext {
public:
    // Attaches, once, the source that drains the main queue whenever `hasWork` says so.
    static void attachQueueSource(std::function<bool()> hasWork, std::function<void()> drain);
    // Wakes the loop from any thread so it re-checks its sources.
    static void wakeup();
};

}  // namespace platform
