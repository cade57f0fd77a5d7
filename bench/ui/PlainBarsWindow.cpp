// The plain-toolkit counterpart of the application's window while it plays: a GTK window of the
// same size whose twenty rounded bars pulse in a 254x53 strip at 30 frames a second, drawn with
// cairo in GTK's own draw handler, only the strip redrawn per frame. What it costs is the floor
// of what any window showing the visualiser pays on this display; the comparison runs it beside
// the application in its window and at the terminal.
//
//   plain_bars_window [--seconds N]
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 390, kHeight = 844;
constexpr int kStripX = 68, kStripY = 500, kStripWidth = 254, kStripHeight = 53;
constexpr int kBars = 20;

struct State {
    GtkWidget* area = nullptr;
    gint64 start = 0;
};

void roundedBar(cairo_t* cr, double x, double y, double width, double height) {
    const double r = width / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_arc(cr, x + width - r, y + r, r, 1.5 * M_PI, 2 * M_PI);
    cairo_arc(cr, x + width - r, y + height - r, r, 0, 0.5 * M_PI);
    cairo_arc(cr, x + r, y + height - r, r, 0.5 * M_PI, M_PI);
    cairo_close_path(cr);
}

gboolean draw(GtkWidget*, cairo_t* cr, gpointer data) {
    const auto* state = static_cast<State*>(data);
    cairo_set_source_rgb(cr, 0.78, 0.91, 0.83);
    cairo_paint(cr);
    const double t = (g_get_monotonic_time() - state->start) / 1e6;
    const double step = double(kStripWidth) / kBars;
    cairo_set_source_rgba(cr, 0.55, 0.85, 0.9, 0.8);
    for (int i = 0; i < kBars; ++i) {
        const double level = 0.35 + 0.65 * std::fabs(std::sin(t * 3.1 + i * 0.7));
        const double height = kStripHeight * level;
        roundedBar(cr, kStripX + i * step + 2, kStripY + (kStripHeight - height) / 2, step - 4, height);
    }
    cairo_fill(cr);
    return FALSE;
}

gboolean frame(gpointer data) {
    auto* state = static_cast<State*>(data);
    gtk_widget_queue_draw_area(state->area, kStripX, kStripY, kStripWidth, kStripHeight);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned seconds = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: plain_bars_window [--seconds N]\n");
            return 2;
        }
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "plain_bars_window: no display\n");
        return 1;
    }
    State state;
    state.start = g_get_monotonic_time();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    state.area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window), state.area);
    g_signal_connect(state.area, "draw", G_CALLBACK(draw), &state);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    g_timeout_add(1000 / 30, frame, &state);
    g_timeout_add_seconds(seconds, [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }, nullptr);
    gtk_main();
    return 0;
}
