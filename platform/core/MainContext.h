#pragma once
// The bridge between the main queue, the main queue's deadlines and GLib's default main context.
// Internal to platform_core; keeps GLib types out of every other file.

#include <functional>
#include <optional>

namespace platform {

class MainContext {
public:
    // Attaches, once, the source that drains the main queue whenever `hasWork` says so.
    static void attachQueueSource(std::function<bool()> hasWork, std::function<void()> drain);
    // Attaches, once, the source that hands due deadlines to the main queue: `secondsUntilDue`
    // gives how long until the earliest is due (zero or less: due now; none: no deadline), and
    // the loop sleeps no longer than that. Whoever makes a deadline earlier from another thread
    // than the main one wakes the loop, so that it asks again.
    static void attachDeadlineSource(std::function<std::optional<double>()> secondsUntilDue,
                                     std::function<void()> fireDue);
    // Wakes the loop from any thread so it re-checks its sources.
    static void wakeup();
};

}  // namespace platform
