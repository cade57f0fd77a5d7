#include "platform/web/gtk/WebEngine.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/core/DispatchQueue.h"

namespace platform::web {

namespace {

struct Spare {
    WebKitWebContext* context = nullptr;  // a view joins only a spare of its own context (store)
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool ready = false;  // its empty page has loaded: the process runs
};

Spare spare;
WebKitWebContext* scheduledContext = nullptr;

void destroyLater(GtkWidget* window) {
    // Later: the spare may be inside one of its own signals, or just handed to a view being made.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE,
                    [](gpointer w) -> gboolean {
                        gtk_widget_destroy(GTK_WIDGET(w));
                        return G_SOURCE_REMOVE;
                    },
                    window, nullptr);
}

void dropSpare() {
    if (!spare.view) return;
    g_signal_handlers_disconnect_by_data(spare.view, &spare);
    destroyLater(spare.window);
    spare = {};
}

void startSpare(WebKitWebContext* context);

void scheduleSpare(WebKitWebContext* context) {
    if (spare.view && spare.context == context) return;
    const bool pending = scheduledContext != nullptr;
    scheduledContext = context;
    if (pending) return;
    // Idle priority: a process start never delays the work the application has queued.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE,
                    [](gpointer) -> gboolean {
                        startSpare(std::exchange(scheduledContext, nullptr));
                        return G_SOURCE_REMOVE;
                    },
                    nullptr, nullptr);
}

void spareLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) spare.ready = true;
}

void spareProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
    WebKitWebContext* context = spare.context;
    dropSpare();
    scheduleSpare(context);
}

void startSpare(WebKitWebContext* context) {
    if (spare.view && spare.context == context) return;
    dropSpare();
    spare.context = context;
    spare.window = gtk_offscreen_window_new();
    spare.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    gtk_container_add(GTK_CONTAINER(spare.window), GTK_WIDGET(spare.view));
    gtk_widget_show(GTK_WIDGET(spare.view));
    g_signal_connect(spare.view, "load-changed", G_CALLBACK(spareLoadChanged), &spare);
    g_signal_connect(spare.view, "web-process-terminated", G_CALLBACK(spareProcessEnded), &spare);
    // A view starts its process with its first load.
    webkit_web_view_load_uri(spare.view, "about:blank");
}

}  // namespace

void ensureEngine() {
    static bool started = false;
    if (started) return;
    if (!DispatchQueue::isMainThread()) {
        std::fprintf(stderr, "Web views must be made and used on the main thread.\n");
        std::abort();
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr,
                     "Web views need an X display: none could be opened (DISPLAY is \"%s\"). "
                     "Run under xvfb-run.\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        std::abort();
    }
    started = true;
}

WebKitWebView* takeSpareView(WebKitWebContext* context, bool keepWarm) {
    ensureEngine();
    // A spare whose process is still starting is taken too: that start is already under way.
    WebKitWebView* taken = spare.context == context ? spare.view : nullptr;
    if (taken) dropSpare();
    if (keepWarm) scheduleSpare(context);
    return taken;
}

bool spareIsReady() { return spare.ready; }

}  // namespace platform::web
