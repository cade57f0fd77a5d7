#pragma once
// The main run loop, on GLib's default main context, so that WebKitGTK, GStreamer's bus, D-Bus
// and our own main-queue blocks and timers all share one loop on the main thread.
//
// The main thread is the thread that first calls RunLoop::main() (normally from main()); a
// dispatch worker never becomes it. Until some thread has, it is the process's initial thread.
// run, runUntil, runFor and pump belong to the main thread; stop() may come from any thread, and
// a stop() that arrives before run() makes that run() return at once.
// Tests never sleep: they pump with a bound until the condition they await holds.
//
// The loop sleeps until there is work: a ready GLib source, a main-queue block, a main-queue
// deadline falling due (the loop sleeps exactly until the earliest), or stop(). It does not wake
// on a timer of its own while it runs, except in runUntil (see there).

#include <functional>
#include <memory>

#include "platform/core/Clock.h"

namespace platform {

class RunLoop {
public:
    static RunLoop& main();

    // Runs until stop() is called.
    void run();
    void stop();
    // Runs until `condition` holds or `realTimeout` seconds of real time have passed; returns the
    // condition's last value. With a virtual clock in fast-forward mode, virtual time jumps to the
    // next deadline whenever everything is idle. The condition is checked after every turn of
    // the loop, every finished worker block wakes the loop, and for changes made by threads that
    // do not wake it the loop re-checks on its own: soon after its last work, then less often
    // while idle (at least every 50 ms).
    bool runUntil(const std::function<bool()>& condition, TimeInterval realTimeout = 10);
    // Runs for `realSeconds` of real time (for end-to-end tests that watch real work).
    void runFor(TimeInterval realSeconds);
    // Dispatches everything that is ready now without blocking; returns true if anything ran.
    bool pump();

    bool isRunning() const;

private:
    RunLoop();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A timer on the main run loop (NSTimer): fires on the main thread at its fire date and, when
// repeating, every `interval` after the planned fire date (no drift). `tolerance` lets the loop
// fire up to that much late; it never fires early. The loop holds a scheduled timer until it is
// invalidated (a one-shot timer invalidates itself after firing), so dropping the returned
// pointer does not stop it; invalidate() also releases the handler. invalidate and setFireDate
// may be called from any thread; the handler runs on the main thread.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Handler = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> scheduled(TimeInterval interval, bool repeats, Handler handler,
                                            TimeInterval tolerance = 0);
    ~Timer();

    void invalidate();
    bool isValid() const;
    // Fires the handler now; a one-shot timer is then invalidated, a repeating one keeps its plan.
    void fire();
    TimeInterval interval() const;
    TimeInterval tolerance() const;
    void setTolerance(TimeInterval tolerance);
    // Monotonic time of the next planned fire.
    TimeInterval fireDate() const;
    void setFireDate(TimeInterval monotonicTime);

private:
    Timer(TimeInterval interval, bool repeats, Handler handler, TimeInterval tolerance);
    void arm();
    void schedulePlannedLocked();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
