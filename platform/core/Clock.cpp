#include "platform/core/Clock.h"

#include <time.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

TimeInterval readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<TimeInterval>(ts.tv_sec) + static_cast<TimeInterval>(ts.tv_nsec) * 1e-9;
}

// The installed clock. Readers take the raw pointer without a lock; the owning shared_ptr lives
// in `installed` so that the clock stays alive while it is current.
struct ClockSlot {
    std::mutex mutex;
    std::shared_ptr<Clock> installed = std::make_shared<RealClock>();
    std::atomic<Clock*> current{installed.get()};
};

ClockSlot& slot() {
    static ClockSlot* s = new ClockSlot();  // never released: read from any thread until exit
    return *s;
}

}  // namespace

TimeInterval RealClock::now() const { return readClock(CLOCK_REALTIME); }

TimeInterval RealClock::monotonic() const { return readClock(CLOCK_MONOTONIC); }

Clock& Clock::current() { return *slot().current.load(std::memory_order_acquire); }

std::shared_ptr<Clock> Clock::install(std::shared_ptr<Clock> clock) {
    if (!clock) clock = std::make_shared<RealClock>();
    std::shared_ptr<Clock> previous;
    {
        ClockSlot& s = slot();
        std::lock_guard<std::mutex> lock(s.mutex);
        previous = std::move(s.installed);
        s.installed = std::move(clock);
        s.current.store(s.installed.get(), std::memory_order_release);
    }
    DeadlineScheduler::shared().clockDidChange();
    return previous;
}

}  // namespace platform
