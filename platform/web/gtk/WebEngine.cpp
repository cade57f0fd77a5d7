#include "platform/web/gtk/WebEngine.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "platform/core/DispatchQueue.h"

namespace platform::web {

namespace {

GtkWidget* anchorWindow = nullptr;
WebKitWebView* anchor = nullptr;

void anchorProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
    // Views made from now on get a fresh anchor; the old one goes with its dead process.
    // Destroyed later: the view is still emitting this signal.
    GtkWidget* window = anchorWindow;
    anchorWindow = nullptr;
    anchor = nullptr;
    if (window) {
        g_idle_add_full(G_PRIORITY_DEFAULT,
                        [](gpointer w) -> gboolean {
                            gtk_widget_destroy(GTK_WIDGET(w));
                            return G_SOURCE_REMOVE;
                        },
                        window, nullptr);
    }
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

WebKitWebView* anchorView() {
    ensureEngine();
    if (!anchor) {
        anchorWindow = gtk_offscreen_window_new();
        anchor = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(anchorWindow), GTK_WIDGET(anchor));
        gtk_widget_show_all(anchorWindow);
        g_signal_connect(anchor, "web-process-terminated", G_CALLBACK(anchorProcessEnded), nullptr);
        webkit_web_view_load_uri(anchor, "about:blank");
    }
    return anchor;
}

}  // namespace platform::web
