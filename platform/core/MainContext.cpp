#include "platform/core/MainContext.h"

#include <glib.h>

#include <mutex>

namespace platform {

namespace {

struct QueueSource {
    GSource base;
    std::function<bool()>* hasWork;
    std::function<void()>* drain;
};

gboolean prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return (*reinterpret_cast<QueueSource*>(source)->hasWork)() ? TRUE : FALSE;
}

gboolean check(GSource* source) {
    return (*reinterpret_cast<QueueSource*>(source)->hasWork)() ? TRUE : FALSE;
}

gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    (*reinterpret_cast<QueueSource*>(source)->drain)();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs queueSourceFuncs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

void MainContext::attachQueueSource(std::function<bool()> hasWork, std::function<void()> drain) {
    static std::once_flag once;
    std::call_once(once, [&] {
        GSource* source = g_source_new(&queueSourceFuncs, sizeof(QueueSource));
        auto* qs = reinterpret_cast<QueueSource*>(source);
        // Both live as long as the process, like the main queue they serve.
        qs->hasWork = new std::function<bool()>(std::move(hasWork));
        qs->drain = new std::function<void()>(std::move(drain));
        g_source_set_name(source, "main dispatch queue");
        // A main-queue block may wait on a group and pump the loop, which drains further blocks.
        g_source_set_can_recurse(source, TRUE);
        g_source_attach(source, g_main_context_default());
    });
}

void MainContext::wakeup() { g_main_context_wakeup(g_main_context_default()); }

}  // namespace platform
