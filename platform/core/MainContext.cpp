#include "platform/core/MainContext.h"

#include <glib.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>

namespace platform {

namespace {

// Whose turn it is on the main thread. GLib dispatches only the most urgent ready priority in a
// turn of the loop, and on a loaded machine the main queue always has blocks (a frame that takes
// longer than its interval posts the next before the loop polls again): the web engine's messages
// and the toolkit's painting, a notch below the queue, would wait as long as the load lasts. So
// a drain that leaves blocks behind makes the queue stand aside until the loop has nothing else
// ready (the queue's low-priority source then runs it) or, at the latest, kLongestStandAside
// later, so that nothing more urgent that is always ready starves the queue in turn.
class QueueTurns {
public:
    QueueTurns(std::function<bool()> hasWork, std::function<void()> drain)
        : hasWork_(std::move(hasWork)), drain_(std::move(drain)) {}

    // Whether the queue's own source may run it now. While it may not, the low-priority source
    // is ready, so the loop never sleeps past the end of the stand-aside.
    bool mayRun() {
        if (!hasWork_()) return false;
        return !standingAside_ || g_get_monotonic_time() - standingAsideSince_ >= kLongestStandAside;
    }
    // Whether the queue stands aside with blocks waiting: then its low-priority source runs it in
    // the first turn that has nothing more urgent.
    bool waiting() {
        if (standingAside_ && !hasWork_()) standingAside_ = false;
        return standingAside_;
    }
    void run() {
        standingAside_ = false;
        drain_();
        if (hasWork_()) {
            standingAside_ = true;
            standingAsideSince_ = g_get_monotonic_time();
        }
    }

private:
    static constexpr gint64 kLongestStandAside = 10'000;  // microseconds

    std::function<bool()> hasWork_;
    std::function<void()> drain_;
    bool standingAside_ = false;  // read and written by the main thread only
    gint64 standingAsideSince_ = 0;
};

std::atomic<QueueTurns*> queueTurns{nullptr};  // attached from whichever thread came first

struct QueueSource {
    GSource base;
    QueueTurns* turns;
};

QueueTurns& turnsOf(GSource* source) { return *reinterpret_cast<QueueSource*>(source)->turns; }

gboolean queuePrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return turnsOf(source).mayRun() ? TRUE : FALSE;
}

gboolean queueCheck(GSource* source) { return turnsOf(source).mayRun() ? TRUE : FALSE; }

gboolean queueDispatch(GSource* source, GSourceFunc, gpointer) {
    turnsOf(source).run();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs queueSourceFuncs = {queuePrepare, queueCheck, queueDispatch, nullptr, nullptr, nullptr};

gboolean waitingPrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return turnsOf(source).waiting() ? TRUE : FALSE;
}

gboolean waitingCheck(GSource* source) { return turnsOf(source).waiting() ? TRUE : FALSE; }

GSourceFuncs waitingSourceFuncs = {waitingPrepare, waitingCheck, queueDispatch, nullptr, nullptr, nullptr};

struct DeadlineHooks {
    std::function<std::optional<double>()> secondsUntilDue;
    std::function<void()> fireDue;
};
// Published whole before the source is attached, from whichever thread made the scheduler: GLib
// hands the source to the main thread under locks of its own, which this code cannot lean on.
std::atomic<const DeadlineHooks*> deadlineHooks{nullptr};

// Rounded up: GLib sleeps in whole milliseconds, and a deadline never fires early.
gboolean deadlinePrepare(GSource*, gint* timeout) {
    std::optional<double> wait = deadlineHooks.load(std::memory_order_acquire)->secondsUntilDue();
    if (!wait) {
        *timeout = -1;
        return FALSE;
    }
    if (*wait <= 0) {
        *timeout = 0;
        return TRUE;
    }
    *timeout = static_cast<gint>(std::min(std::ceil(*wait * 1000), static_cast<double>(INT_MAX)));
    return FALSE;
}

gboolean deadlineCheck(GSource*) {
    std::optional<double> wait = deadlineHooks.load(std::memory_order_acquire)->secondsUntilDue();
    return wait && *wait <= 0 ? TRUE : FALSE;
}

// The blocks of the deadlines just handed to the main queue run in the same turn, unless the queue
// stands aside: waiting for the queue's source would cost another poll of the loop for every
// timer that fires.
gboolean deadlineDispatch(GSource*, GSourceFunc, gpointer) {
    deadlineHooks.load(std::memory_order_acquire)->fireDue();
    if (QueueTurns* turns = queueTurns.load(); turns && turns->mayRun()) turns->run();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs deadlineSourceFuncs = {deadlinePrepare, deadlineCheck, deadlineDispatch, nullptr, nullptr, nullptr};

// The sources live as long as the process, like the main queue they serve; they may be
// dispatched again from a loop that a main-queue block runs (a group's wait).
void attach(GSource* source, const char* name, gint priority = G_PRIORITY_DEFAULT) {
    g_source_set_name(source, name);
    g_source_set_priority(source, priority);
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, g_main_context_default());
}

void attachQueue(GSourceFuncs* funcs, QueueTurns* turns, const char* name, gint priority) {
    GSource* source = g_source_new(funcs, sizeof(QueueSource));
    reinterpret_cast<QueueSource*>(source)->turns = turns;
    attach(source, name, priority);
}

}  // namespace

void MainContext::attachQueueSource(std::function<bool()> hasWork, std::function<void()> drain) {
    static std::once_flag once;
    std::call_once(once, [&] {
        auto* turns = new QueueTurns(std::move(hasWork), std::move(drain));
        queueTurns = turns;
        attachQueue(&queueSourceFuncs, turns, "main dispatch queue", G_PRIORITY_DEFAULT);
        attachQueue(&waitingSourceFuncs, turns, "main dispatch queue standing aside", G_PRIORITY_LOW);
    });
}

void MainContext::attachDeadlineSource(std::function<std::optional<double>()> secondsUntilDue,
                                       std::function<void()> fireDue) {
    static std::once_flag once;
    std::call_once(once, [&] {
        deadlineHooks.store(new DeadlineHooks{std::move(secondsUntilDue), std::move(fireDue)}, std::memory_order_release);
        GSource* source = g_source_new(&deadlineSourceFuncs, sizeof(GSource));
        attach(source, "main queue deadlines");
    });
}

void MainContext::wakeup() { g_main_context_wakeup(g_main_context_default()); }

}  // namespace platform
