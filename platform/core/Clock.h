#pragma once
// Every component reads time through Clock, never from the system directly, so that tests can
// install a VirtualClock and drive timers, `after` blocks and time-outs deterministically.
//
// Two readings: wall time (seconds since 1970, like NSDate) and monotonic time (seconds since an
// arbitrary origin that never goes backwards). Deadlines of timers are monotonic.
//
// Deadline contract (shared by RunLoop timers, DispatchQueue::after and DispatchSourceTimer):
//  - A deadline fires at or after its monotonic time; deadlines fire in time order, and equal
//    deadlines fire in the order they were scheduled.
//  - Firing a deadline only hands its callback to the deadline's target queue; the callback runs
//    there (the main queue, or a dispatch queue).
//  - With a VirtualClock nothing fires until the test advances time (advance/advanceTo), or, in
//    fast-forward mode, until every queue is idle, when time jumps to the next deadline. A
//    deadline scheduled at or before the virtual now (after(0, …)) is handed over at once.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

using TimeInterval = double;  // seconds, as Foundation's NSTimeInterval

class DispatchQueue;

class Clock {
public:
    virtual ~Clock() = default;

    virtual TimeInterval now() const = 0;        // wall time, seconds since 1970
    virtual TimeInterval monotonic() const = 0;  // seconds, never decreasing

    virtual bool isVirtual() const { return false; }

    // The clock in force for the process. Starts as a RealClock.
    static Clock& current();
    // Installs a clock for the process (tests: a VirtualClock, installed before any component
    // schedules work). Returns the previous one. Not thread-safe against concurrent readers.
    static std::shared_ptr<Clock> install(std::shared_ptr<Clock> clock);
};

class RealClock final : public Clock {
public:
    TimeInterval now() const override;
    TimeInterval monotonic() const override;
};

// Time that moves only when told. Wall time starts at `startWallTime` and moves with monotonic
// time. advance() and advanceTo() must be called on the main thread; they fire each deadline that
// falls within the interval, in order, and between deadlines run the main queue and wait (bounded,
// in real time) for every dispatch queue to drain, so that work scheduled by a fired callback
// whose deadline also falls in the interval fires in the same call.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(TimeInterval startWallTime = 1.8e9, TimeInterval startMonotonic = 1000.0);
    ~VirtualClock() override;

    TimeInterval now() const override;
    TimeInterval monotonic() const override;
    bool isVirtual() const override { return true; }

    void advance(TimeInterval seconds);
    void advanceTo(TimeInterval monotonicTime);
    // Moves time to the next pending deadline and fires it (with everything due at that instant).
    // Returns false when no deadline is pending.
    bool advanceToNextDeadline();

    // In fast-forward mode, RunLoop::runUntil and RunLoop::run jump to the next deadline
    // whenever the main queue and every dispatch queue are idle.
    void setFastForward(bool enabled);
    bool fastForward() const;

    // Installs a fresh VirtualClock for the lifetime of the guard; restores the previous clock.
    class Scope {
    public:
        explicit Scope(bool fastForward = false);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        VirtualClock& clock() { return *clock_; }
        VirtualClock* operator->() { return clock_.get(); }

    private:
        std::shared_ptr<VirtualClock> clock_;
        std::shared_ptr<Clock> previous_;
    };

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The process-wide table of pending deadlines. RunLoop timers, DispatchQueue::after and dispatch
// timer sources are built on it; components do not normally call it directly.
class DeadlineScheduler {
public:
    using Token = uint64_t;

    static DeadlineScheduler& shared();

    // Calls `callback` on `queue` (null: the main queue) once Clock::current().monotonic() >=
    // deadline.
    Token schedule(TimeInterval monotonicDeadline, std::shared_ptr<DispatchQueue> queue,
                   std::function<void()> callback);
    // Returns true when the deadline was still pending and will now never fire.
    bool cancel(Token token);

    // The earliest pending deadline, if any.
    bool nextDeadline(TimeInterval* deadline) const;
    size_t pendingCount() const;

    // Hands every deadline that is due at `monotonicNow` to its queue, in order. Returns how many.
    size_t fireDue(TimeInterval monotonicNow);

    // Deadlines belong to the clock they were scheduled on: a VirtualClock's deadlines fire only
    // while it is installed and are dropped with it. Clock::install and ~VirtualClock call these.
    void clockDidChange();
    void forgetClock(const Clock* clock);

private:
    DeadlineScheduler();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
