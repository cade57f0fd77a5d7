#include "platform/web/gtk/WebEngine.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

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
uint64_t spareGeneration = 0;  // which spare a pending expiry is for

// The live views of each group, oldest first.
std::map<std::string, std::vector<WebKitWebView*>>& groups() {
    static auto* members = new std::map<std::string, std::vector<WebKitWebView*>>();
    return *members;
}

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

void spareLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) spare.ready = true;
}

void spareProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) { dropSpare(); }

void memberDestroyed(gpointer data, GObject* view) {
    auto& all = groups();
    auto group = all.find(*static_cast<std::string*>(data));
    delete static_cast<std::string*>(data);
    if (group == all.end()) return;
    auto& views = group->second;
    views.erase(std::remove(views.begin(), views.end(), reinterpret_cast<WebKitWebView*>(view)), views.end());
    if (views.empty()) all.erase(group);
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

WebKitWebView* processPartner(WebKitWebContext* context, const std::string& group) {
    ensureEngine();
    if (!group.empty()) {
        auto found = groups().find(group);
        if (found == groups().end()) return nullptr;
        for (WebKitWebView* member : found->second)
            if (webkit_web_view_get_context(member) == context) return member;
        return nullptr;
    }
    // A spare whose process is still starting is taken too: that start is already under way.
    WebKitWebView* taken = spare.context == context ? spare.view : nullptr;
    if (taken) dropSpare();
    return taken;
}

void joinProcessGroup(WebKitWebView* view, const std::string& group) {
    if (group.empty()) return;
    groups()[group].push_back(view);
    g_object_weak_ref(G_OBJECT(view), memberDestroyed, new std::string(group));
}

void prepareProcess(WebKitWebContext* context, double seconds) {
    ensureEngine();
    if (spare.view && spare.context == context) return;
    dropSpare();
    spare.context = context;
    spare.window = gtk_offscreen_window_new();
    spare.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    gtk_container_add(GTK_CONTAINER(spare.window), GTK_WIDGET(spare.view));
    gtk_widget_show(GTK_WIDGET(spare.view));
    g_signal_connect(spare.view, "load-changed", G_CALLBACK(spareLoadChanged), &spare);
    g_signal_connect(spare.view, "web-process-terminated", G_CALLBACK(spareProcessEnded), &spare);
    const uint64_t generation = ++spareGeneration;
    DispatchQueue::main()->after(seconds, [generation] {
        if (generation == spareGeneration) dropSpare();
    });
    // A view starts its process with its first load.
    webkit_web_view_load_uri(spare.view, "about:blank");
}

bool spareIsReady() { return spare.ready; }

}  // namespace platform::web
