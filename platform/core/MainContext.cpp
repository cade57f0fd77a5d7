#include "platform/core/MainContext.h"

#include <glib.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>

namespace platform {

namespace {

struct QueueSource {
    GSource base;
    std::function<bool()>* hasWork;
    std::function<void()>* drain;
};

gboolean queuePrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return (*reinterpret_cast<QueueSource*>(source)->hasWork)() ? TRUE : FALSE;
}

gboolean queueCheck(GSource* source) {
    return (*reinterpret_cast<QueueSource*>(source)->hasWork)() ? TRUE : FALSE;
}

gboolean queueDispatch(GSource* source, GSourceFunc, gpointer) {
    (*reinterpret_cast<QueueSource*>(source)->drain)();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs queueSourceFuncs = {queuePrepare, queueCheck, queueDispatch, nullptr, nullptr, nullptr};

struct DeadlineSource {
    GSource base;
    std::function<std::optional<double>()>* secondsUntilDue;
    std::function<void()>* fireDue;
};

// Rounded up: GLib sleeps in whole milliseconds, and a deadline never fires early.
gboolean deadlinePrepare(GSource* source, gint* timeout) {
    std::optional<double> wait = (*reinterpret_cast<DeadlineSource*>(source)->secondsUntilDue)();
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

gboolean deadlineCheck(GSource* source) {
    std::optional<double> wait = (*reinterpret_cast<DeadlineSource*>(source)->secondsUntilDue)();
    return wait && *wait <= 0 ? TRUE : FALSE;
}

std::atomic<QueueSource*> mainQueueSource{nullptr};  // attached from whichever thread came first

// The blocks of the deadlines just handed to the main queue run in the same turn: waiting for the
// queue's source would cost another poll of the loop for every timer that fires.
gboolean deadlineDispatch(GSource* source, GSourceFunc, gpointer) {
    (*reinterpret_cast<DeadlineSource*>(source)->fireDue)();
    if (QueueSource* queue = mainQueueSource.load(); queue && (*queue->hasWork)()) (*queue->drain)();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs deadlineSourceFuncs = {deadlinePrepare, deadlineCheck, deadlineDispatch, nullptr, nullptr, nullptr};

// Both sources live as long as the process, like the main queue they serve; they may be
// dispatched again from a loop that a main-queue block runs (a group's wait).
void attach(GSource* source, const char* name) {
    g_source_set_name(source, name);
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, g_main_context_default());
}

}  // namespace

void MainContext::attachQueueSource(std::function<bool()> hasWork, std::function<void()> drain) {
    static std::once_flag once;
    std::call_once(once, [&] {
        GSource* source = g_source_new(&queueSourceFuncs, sizeof(QueueSource));
        auto* qs = reinterpret_cast<QueueSource*>(source);
        qs->hasWork = new std::function<bool()>(std::move(hasWork));
        qs->drain = new std::function<void()>(std::move(drain));
        mainQueueSource = qs;
        attach(source, "main dispatch queue");
    });
}

void MainContext::attachDeadlineSource(std::function<std::optional<double>()> secondsUntilDue,
                                       std::function<void()> fireDue) {
    static std::once_flag once;
    std::call_once(once, [&] {
        GSource* source = g_source_new(&deadlineSourceFuncs, sizeof(DeadlineSource));
        auto* ds = reinterpret_cast<DeadlineSource*>(source);
        ds->secondsUntilDue = new std::function<std::optional<double>()>(std::move(secondsUntilDue));
        ds->fireDue = new std::function<void()>(std::move(fireDue));
        attach(source, "main queue deadlines");
    });
}

void MainContext::wakeup() { g_main_context_wakeup(g_main_context_default()); }

}  // namespace platform
