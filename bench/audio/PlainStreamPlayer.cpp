// The plain-library counterpart of the application while it plays: libcurl fetches an ICY stream
// on a thread of its own and feeds the bytes to the same GStreamer pipeline the application
// builds (appsrc, icydemux, decodebin, a clock-synchronised sink), and a GLib main loop on the
// main thread watches the bus. compare-wakeups.sh runs it beside the application and compares
// how often each process is switched in.
//
// Built a second time as plain_web_player, it also shows one banner creative in a web view of
// 320x50 in a shown offscreen window with software drawing, as the application shows its banner
// at the terminal, and every REFRESH seconds shows it again in a new view (with a process of its
// own) that replaces the old one once loaded, as a banner refresh does. It prints "creative shown"
// when a view has loaded. Each --page adds a web view of its own process that keeps showing that
// address, as the application keeps its other pages (its SDK's pages, the consent form, a
// preloaded full-screen creative): the comparison scripts run it so to measure the memory floor of
// the web processes the application holds. The comparison scripts measure the application beside
// these programs.
//
//   plain_stream_player --url URL [--cacert FILE] [--seconds N] [--sink autoaudiosink|fakesink]
//   plain_web_player    ... --creative FILE --base URL [--refresh SECONDS] [--page URL]...
#include <curl/curl.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#ifdef PLAIN_PLAYER_WEB_VIEWS
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::string url;
    std::string caFile;
    std::string sink = "fakesink sync=true";
    unsigned seconds = 20;
    std::string creativeFile;
    std::string creativeBase;
    unsigned refreshSeconds = 0;
    std::vector<std::string> pages;
};

struct Player {
    GstElement* pipeline = nullptr;
    GstElement* source = nullptr;
    GMainLoop* loop = nullptr;
    std::atomic<bool> stopping{false};
    int metadataInterval = 0;
    bool started = false;
};

// The pipeline is built once the response's icy-metaint is known, as the application does.
void startPipeline(Player& player, const std::string& sink) {
    std::string description = "appsrc name=source format=bytes ! ";
    if (player.metadataInterval > 0) description += "icydemux ! ";
    description += "decodebin ! audioconvert ! audioresample ! " + sink;
    player.pipeline = gst_parse_launch(description.c_str(), nullptr);
    player.source = gst_bin_get_by_name(GST_BIN(player.pipeline), "source");
    if (player.metadataInterval > 0) {
        GstCaps* caps = gst_caps_new_simple("application/x-icy", "metadata-interval", G_TYPE_INT,
                                            player.metadataInterval, nullptr);
        gst_app_src_set_caps(GST_APP_SRC(player.source), caps);
        gst_caps_unref(caps);
    }
    GstBus* bus = gst_element_get_bus(player.pipeline);
    gst_bus_add_watch(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) -> gboolean {
            auto* p = static_cast<Player*>(data);
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
                std::fprintf(stderr, "plain_stream_player: %s\n", GST_MESSAGE_TYPE_NAME(message));
                g_main_loop_quit(p->loop);
            }
            return G_SOURCE_CONTINUE;
        },
        &player);
    gst_object_unref(bus);
    gst_element_set_state(player.pipeline, GST_STATE_PLAYING);
    player.started = true;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* player = static_cast<Player*>(user);
    std::string line(data, size * count);
    constexpr const char* kName = "icy-metaint:";
    if (strncasecmp(line.c_str(), kName, std::strlen(kName)) == 0) {
        player->metadataInterval = std::atoi(line.c_str() + std::strlen(kName));
    }
    return size * count;
}

struct Fetch {
    Player* player;
    const Options* options;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* fetch = static_cast<Fetch*>(user);
    Player& player = *fetch->player;
    if (player.stopping) return 0;
    if (!player.started) startPipeline(player, fetch->options->sink);
    gst_app_src_push_buffer(GST_APP_SRC(player.source), gst_buffer_new_memdup(data, size * count));
    return size * count;
}

void fetchStream(Player& player, const Options& options) {
    Fetch fetch{&player, &options};
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Icy-MetaData: 1");
    curl_easy_setopt(curl, CURLOPT_URL, options.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &player);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetch);
    CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK && !player.stopping) {
        std::fprintf(stderr, "plain_stream_player: %s\n", curl_easy_strerror(result));
        g_main_loop_quit(player.loop);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::string value = argv[i + 1];
        if (name == "--url") {
            options.url = value;
        } else if (name == "--cacert") {
            options.caFile = value;
        } else if (name == "--seconds") {
            options.seconds = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        } else if (name == "--sink") {
            options.sink = value == "fakesink" ? "fakesink sync=true" : value;
#ifdef PLAIN_PLAYER_WEB_VIEWS
        } else if (name == "--creative") {
            options.creativeFile = value;
        } else if (name == "--base") {
            options.creativeBase = value;
        } else if (name == "--refresh") {
            options.refreshSeconds = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        } else if (name == "--page") {
            options.pages.push_back(value);
#endif
        } else {
            return false;
        }
    }
#ifdef PLAIN_PLAYER_WEB_VIEWS
    if (options.creativeFile.empty() || options.creativeBase.empty()) return false;
#endif
    return argc % 2 == 1 && !options.url.empty() && options.seconds > 0;
}

#ifdef PLAIN_PLAYER_WEB_VIEWS
gboolean showCreative(gpointer data);

struct Creative {
    std::string html;
    std::string base;
    unsigned refreshSeconds = 0;
    GtkWidget* shownWindow = nullptr;
};

void onCreativeLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* creative = static_cast<Creative*>(data);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(onCreativeLoaded), data);
    // As a banner's refresh timer, the refresh counts from the first showing.
    if (!creative->shownWindow && creative->refreshSeconds > 0)
        g_timeout_add_seconds(creative->refreshSeconds, showCreative, creative);
    if (creative->shownWindow) gtk_widget_destroy(creative->shownWindow);
    creative->shownWindow = gtk_widget_get_toplevel(GTK_WIDGET(view));
    std::printf("creative shown\n");
    std::fflush(stdout);
}

// A software-drawn view of its own process, shown in an offscreen window.
WebKitWebView* shownView(int width, int height) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget* view = webkit_web_view_new_with_settings(settings);
    g_object_unref(settings);
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_set_size_request(view, width, height);
    gtk_widget_show_all(window);
    return WEBKIT_WEB_VIEW(view);
}

gboolean showCreative(gpointer data) {
    auto* creative = static_cast<Creative*>(data);
    WebKitWebView* view = shownView(320, 50);
    g_signal_connect(view, "load-changed", G_CALLBACK(onCreativeLoaded), creative);
    webkit_web_view_load_html(view, creative->html.c_str(), creative->base.c_str());
    return G_SOURCE_CONTINUE;
}

bool startCreative(const Options& options, Creative& creative) {
    std::ifstream file(options.creativeFile);
    if (!file) return false;
    creative.html.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    creative.base = options.creativeBase;
    creative.refreshSeconds = options.refreshSeconds;
    showCreative(&creative);
    // Screen-sized, as a full-screen ad or the consent form is.
    for (const auto& page : options.pages) webkit_web_view_load_uri(shownView(320, 480), page.c_str());
    return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s --url URL [--cacert FILE] [--seconds N] [--sink autoaudiosink|fakesink]%s\n",
                     argv[0],
#ifdef PLAIN_PLAYER_WEB_VIEWS
                     " --creative FILE --base URL [--refresh SECONDS] [--page URL]..."
#else
                     ""
#endif
        );
        return 2;
    }
    gst_init(nullptr, nullptr);
#ifdef PLAIN_PLAYER_WEB_VIEWS
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "plain_web_player: no display\n");
        return 1;
    }
#endif
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Player player;
    player.loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add_seconds(
        options.seconds, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        player.loop);
#ifdef PLAIN_PLAYER_WEB_VIEWS
    Creative creative;
    if (!startCreative(options, creative)) {
        std::fprintf(stderr, "plain_web_player: cannot read %s\n", options.creativeFile.c_str());
        return 1;
    }
#endif
    std::thread network([&] { fetchStream(player, options); });
    g_main_loop_run(player.loop);
    player.stopping = true;
    network.join();
    if (player.pipeline) {
        gst_element_set_state(player.pipeline, GST_STATE_NULL);
        gst_object_unref(player.source);
        gst_object_unref(player.pipeline);
    }
    g_main_loop_unref(player.loop);
    return 0;
}
