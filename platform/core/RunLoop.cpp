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

// How often a waiting loop wakes to re-check its condition, for conditions changed by threads
// that do not wake the loop themselves (our own workers do).
constexpr guint kConditionPollMilliseconds = 5;
// pump() stops after this many dispatches, so blocks that keep re-posting cannot hold it forever.
constexpr int kMaxPumpDispatches = 1000;

void requireMainThread(const char* what) {
    if (onMainThread()) return;
    std::fprintf(stderr, "RunLoop::%s: must be called on the main thread\n", what);
    std::fflush(stderr);
    std::abort();
}

gboolean keepPolling(gpointer) { return G_SOURCE_CONTINUE; }

// While it lives, the loop wakes regularly and for every finished worker block.
class WaitingScope {
public:
    explicit WaitingScope(GMainContext* context) : source_(g_timeout_source_new(kConditionPollMilliseconds)) {
        g_source_set_callback(source_, keepPolling, nullptr, nullptr);
        g_source_attach(source_, context);
        DispatchRuntime::shared().mainLoopWaiting(1);
    }
    ~WaitingScope() {
        DispatchRuntime::shared().mainLoopWaiting(-1);
        g_source_destroy(source_);
        g_source_unref(source_);
    }
    WaitingScope(const WaitingScope&) = delete;
    WaitingScope& operator=(const WaitingScope&) = delete;

private:
    GSource* source_;
};

}  // namespace

struct RunLoop::Impl {
    GMainContext* context = g_main_context_default();
    std::atomic<int> depth{0};
    std::atomic<bool> stopRequested{false};

    // One turn: dispatch what is ready; when nothing is and a fast-forwarding virtual clock is
    // installed and every queue is idle, jump to the next deadline; otherwise block until woken.
    void step() {
        if (g_main_context_iteration(context, FALSE)) return;
        Clock& clock = Clock::current();
        if (clock.isVirtual()) {
            auto& virtualClock = static_cast<VirtualClock&>(clock);
            if (virtualClock.fastForward() && DispatchQueue::allIdle() &&
                virtualClock.advanceToNextDeadline()) {
                return;
            }
        }
        g_main_context_iteration(context, TRUE);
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
    WaitingScope waiting(impl_->context);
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
    using Steady = std::chrono::steady_clock;
    std::optional<Steady::time_point> deadline;
    if (realTimeout >= 0) {
        deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                       std::chrono::duration<double>(realTimeout));
    }
    WaitingScope waiting(impl_->context);
    ++impl_->depth;
    bool result;
    for (;;) {
        if (condition()) {
            result = true;
            break;
        }
        if (deadline && Steady::now() >= *deadline) {
            result = condition();
            break;
        }
        impl_->step();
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
