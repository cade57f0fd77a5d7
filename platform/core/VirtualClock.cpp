#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/DispatchRuntime.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"

namespace platform {

namespace {

// How long (real time) advancing waits for the queues to drain between two deadlines. Work that
// really waits on something outside (a socket, a child process) is not waited for beyond this.
constexpr double kSettleSeconds = 5.0;

void requireMainThread(const char* what) {
    if (onMainThread()) return;
    std::fprintf(stderr, "VirtualClock::%s: must be called on the main thread\n", what);
    std::fflush(stderr);
    std::abort();
}

// Runs the main queue and waits for the worker queues until everything is idle (bounded).
void settle() {
    RunLoop& loop = RunLoop::main();
    DispatchRuntime& runtime = DispatchRuntime::shared();
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(kSettleSeconds));
    // Decided by our own queues' counts, not by whether pump() dispatched anything: other
    // libraries' sources (idle handlers) may be ready at every turn.
    for (;;) {
        loop.pump();
        if (runtime.allIdle()) return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        if (!runtime.mainHasWork() && !runtime.waitForWorkersIdleOrMainWork(deadline)) return;
    }
}

}  // namespace

struct VirtualClock::State {
    mutable std::mutex mutex;
    TimeInterval monotonic;
    TimeInterval wallOffset;
    std::atomic<bool> fastForward{false};

    void moveTo(TimeInterval t) {
        std::lock_guard<std::mutex> lock(mutex);
        monotonic = std::max(monotonic, t);
    }
};

VirtualClock::VirtualClock(TimeInterval startWallTime, TimeInterval startMonotonic)
    : state_(std::make_unique<State>()) {
    state_->monotonic = startMonotonic;
    state_->wallOffset = startWallTime - startMonotonic;
}

VirtualClock::~VirtualClock() { DeadlineScheduler::shared().forgetClock(this); }

TimeInterval VirtualClock::now() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->monotonic + state_->wallOffset;
}

TimeInterval VirtualClock::monotonic() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->monotonic;
}

void VirtualClock::advance(TimeInterval seconds) {
    advanceTo(monotonic() + std::max<TimeInterval>(0, seconds));
}

void VirtualClock::advanceTo(TimeInterval monotonicTime) {
    requireMainThread("advanceTo");
    if (&Clock::current() != this) {
        state_->moveTo(monotonicTime);  // not installed: no deadline belongs to it
        return;
    }
    DeadlineScheduler& scheduler = DeadlineScheduler::shared();
    settle();
    TimeInterval next;
    while (scheduler.nextDeadline(&next) && next <= monotonicTime) {
        state_->moveTo(next);
        scheduler.fireDue(monotonic());
        settle();
    }
    state_->moveTo(monotonicTime);
}

bool VirtualClock::advanceToNextDeadline() {
    requireMainThread("advanceToNextDeadline");
    if (&Clock::current() != this) return false;
    DeadlineScheduler& scheduler = DeadlineScheduler::shared();
    settle();
    TimeInterval next;
    if (!scheduler.nextDeadline(&next)) return false;
    state_->moveTo(next);
    scheduler.fireDue(monotonic());
    settle();
    return true;
}

void VirtualClock::setFastForward(bool enabled) { state_->fastForward = enabled; }

bool VirtualClock::fastForward() const { return state_->fastForward.load(); }

VirtualClock::Scope::Scope(bool fastForward) : clock_(std::make_shared<VirtualClock>()) {
    clock_->setFastForward(fastForward);
    previous_ = Clock::install(clock_);
}

// Another thread may still be reading the clock it fetched just before the restore, so the
// clock's memory is kept (a few bytes per scope); its deadlines go with the scope.
VirtualClock::Scope::~Scope() {
    Clock::install(previous_);
    DeadlineScheduler::shared().forgetClock(clock_.get());
    static std::mutex mutex;
    static auto* retired = new std::vector<std::shared_ptr<VirtualClock>>();
    std::lock_guard<std::mutex> lock(mutex);
    retired->push_back(std::move(clock_));
}

}  // namespace platform
