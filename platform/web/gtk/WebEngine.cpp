#include "platform/web/gtk/WebEngine.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/core/DispatchQueue.h"

namespace platform::web {

namespace {

struct Anchor {
    GtkWidget* window;
    WebKitWebView* view;
};

// One anchor per web context (each website data store has its own): a related view belongs to the
// context of the view it is related to.
std::map<WebKitWebContext*, Anchor>& anchors() {
    static auto* map = new std::map<WebKitWebContext*, Anchor>();
    return *map;
}

void dropAnchor(WebKitWebContext* context) {
    auto found = anchors().find(context);
    if (found == anchors().end()) return;
    GtkWidget* window = found->second.window;
    g_signal_handlers_disconnect_by_data(found->second.view, context);
    anchors().erase(found);
    // Destroyed later: the view may be emitting a signal.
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

WebKitWebView* anchorView(WebKitWebContext* context) {
    ensureEngine();
    auto found = anchors().find(context);
    if (found != anchors().end()) return found->second.view;
    GtkWidget* window = gtk_offscreen_window_new();
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    // Views made after its process ended get a fresh anchor; the old one goes with its process.
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                         dropAnchor(static_cast<WebKitWebContext*>(data));
                     }),
                     context);
    webkit_web_view_load_uri(view, "about:blank");
    anchors()[context] = Anchor{window, view};
    return view;
}

void forgetAnchor(WebKitWebContext* context) { dropAnchor(context); }

}  // namespace platform::web
