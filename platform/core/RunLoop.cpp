#include "platform/core/RunLoop.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/core/DispatchQueue.h"
#include "platform/core/DispatchRuntime.h"
#include "platform/core/MainThread.h"

namespace platform {

namespace {

using Steady = std::chrono::steady_clock;

// pump() stops after this many dispatches, so blocks that keep re-posting cannot hold it forever.
constexpr int kMaxPumpDispatches = 1000;

void requireMainThread(const char* what) {
    if (onMainThread()) return;
    std::fprintf(stderr, "RunLoop::%s: must be called on the main thread\n", what);
    std::fflush(stderr);
    std::abort();
}

// While runUntil waits, the loop wakes for every finished worker block, and for a condition
// that some other thread may change without waking it (another library's thread, a server in
// the same process) it re-checks on a timer: 5 ms after the loop last had work, then twice as
// long each time nothing else happened, up to 50 ms; and it wakes at the real-time bound.
class ConditionWake {
public:
    ConditionWake(GMainContext* context, std::optional<Steady::time_point> bound)
        : context_(context), bound_(bound) {
        DispatchRuntime::shared().conditionWaiting(1);
        arm(kFirstRecheck);
    }
    ~ConditionWake() {
        disarm();
        DispatchRuntime::shared().conditionWaiting(-1);
    }
    ConditionWake(const ConditionWake&) = delete;
    ConditionWake& operator=(const ConditionWake&) = delete;

    // After each turn of the loop: `dispatched` is whether any source ran in it.
    void turnEnded(bool dispatched) {
        if (fired_) {
            fired_ = false;
            arm(std::min(interval_ * 2, kLastRecheck));
        } else if (dispatched && interval_ != kFirstRecheck) {
            arm(kFirstRecheck);
        }
    }

private:
    static constexpr Steady::duration kFirstRecheck = std::chrono::milliseconds(5);
    static constexpr Steady::duration kLastRecheck = std::chrono::milliseconds(50);

    static gboolean onRecheck(gpointer data) {
        static_cast<ConditionWake*>(data)->fired_ = true;
        return G_SOURCE_CONTINUE;
    }

    void arm(Steady::duration interval) {
        disarm();
        interval_ = interval;
        Steady::duration wait = interval;
        if (bound_) wait = std::min(wait, std::max<Steady::duration>(*bound_ - Steady::now(), {}));
        // Rounded up, so the bound is not checked just before it passes.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        source_ = g_timeout_source_new(static_cast<guint>(ms));
        g_source_set_callback(source_, onRecheck, this, nullptr);
        g_source_attach(source_, context_);
    }

    void disarm() {
        if (!source_) return;
        g_source_destroy(source_);
        g_source_unref(source_);
        source_ = nullptr;
    }

    GMainContext* context_;
    std::optional<Steady::time_point> bound_;
    GSource* source_ = nullptr;
    Steady::duration interval_{};
    bool fired_ = false;
};

}  // namespace

struct RunLoop::Impl {
    GMainContext* context = g_main_context_default();
    std::atomic<int> depth{0};
    std::atomic<bool> stopRequested{false};

    // One turn: dispatch what is ready; when nothing is and a fast-forwarding virtual clock is
    // installed and every queue is idle, jump to the next deadline; otherwise sleep until a
    // source is ready or someone wakes the loop (a main-queue block, a deadline, stop()).
    // Returns whether a source ran. Without fast-forwarding a turn polls once: a look without
    // waiting before each sleep would double the polls of a loop woken thirty times a second.
    bool step() {
        if (!DispatchRuntime::fastForwarding()) return g_main_context_iteration(context, TRUE);
        if (g_main_context_iteration(context, FALSE)) return true;
        if (DispatchRuntime::fastForwarding() && DispatchQueue::allIdle() &&
            static_cast<VirtualClock&>(Clock::current()).advanceToNextDeadline()) {
            return true;
        }
        return g_main_context_iteration(context, TRUE);
    }
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}

RunLoop& RunLoop::main() {
    static RunLoop* loop = [] {
        claimMainThread();
        DispatchQueue::main();  // attaches the main queue's source to the loop
        return new RunLoop();   // lives until exit, like the main context
    }();
    return *loop;
}

void RunLoop::run() {
    requireMainThread("run");
    ++impl_->depth;
    while (!impl_->stopRequested.exchange(false)) impl_->step();
    --impl_->depth;
}

void RunLoop::stop() {
    impl_->stopRequested = true;
    g_main_context_wakeup(impl_->context);
}

bool RunLoop::runUntil(const std::function<bool()>& condition, TimeInterval realTimeout) {
    requireMainThread("runUntil");
    std::optional<Steady::time_point> bound;
    if (realTimeout >= 0) {
        bound = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(realTimeout));
    }
    ConditionWake wake(impl_->context, bound);
    ++impl_->depth;
    bool result;
    for (;;) {
        if (condition()) {
            result = true;
            break;
        }
        if (bound && Steady::now() >= *bound) {
            result = condition();
            break;
        }
        wake.turnEnded(impl_->step());
    }
    --impl_->depth;
    return result;
}

void RunLoop::runFor(TimeInterval realSeconds) {
    runUntil([] { return false; }, realSeconds);
}

bool RunLoop::pump() {
    requireMainThread("pump");
    bool any = false;
    for (int i = 0; i < kMaxPumpDispatches && g_main_context_iteration(impl_->context, FALSE); ++i) {
        any = true;
    }
    return any;
}

bool RunLoop::isRunning() const { return impl_->depth.load() > 0; }

}  // namespace platform
