/*
 * Keeps one drawing area as a child of the overlay and matches its visibility, input shape and
 * redraws to the rectangles each update brings. The constructor adds the widget without showing
 * it; update() shows or hides it, and GTK then runs the stored painter through the draw signal.
 * The flags of the last update spare the widget repeated calls.
 */
#include "platform/ui/window/OverPagesPane.h"

#include <gtk/gtk.h>

#include <cmath>
#include <utility>

namespace platform {

namespace {
// Whole window points around a box of device pixels.
cairo_rectangle_int_t inPoints(const PixelRect& r, double scale) {
    // Edges round outwards so that no pixel is lost: at scale 2, x 3 and width 4 span 1.5 to 3.5
    // points, which gives x 1 and width 3.
    const int x = int(std::floor(r.x / scale)), y = int(std::floor(r.y / scale));
    return {x, y, int(std::ceil((r.x + r.width) / scale)) - x, int(std::ceil((r.y + r.height) / scale)) - y};
}
}  // namespace

OverPagesPane::OverPagesPane(void* layer, std::function<void(void* cr)> paint)
    : layer_(layer), widget_(gtk_drawing_area_new()), paint_(std::move(paint)) {
    auto* widget = static_cast<GtkWidget*>(widget_);
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON_MOTION_MASK);
    // The handler keeps the address of paint_, not a copy, hence the disconnection in the
    // destructor.
    g_signal_connect(widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
        (*static_cast<const std::function<void(void*)>*>(data))(cr);
        return TRUE;
    }), &paint_);
    gtk_overlay_add_overlay(GTK_OVERLAY(layer_), widget);
    // Only the pane's own window, shaped as the views, takes the pointer.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(layer_), widget, TRUE);
    gtk_widget_set_no_show_all(widget, TRUE);
}

// The widget goes with the window, after the pane.
OverPagesPane::~OverPagesPane() { g_signal_handlers_disconnect_by_data(widget_, &paint_); }

void OverPagesPane::update(const std::vector<PixelRect>& shape, const std::vector<PixelRect>& damage, double scale,
                           bool everyClick) {
    auto* widget = static_cast<GtkWidget*>(widget_);
    if (shape.empty() && !everyClick) {
        if (shown_) gtk_widget_hide(widget);
        shown_ = false;
        return;
    }
    if (everyClick) {
        // No shape: the whole pane takes the pointer.
        if (!everyClick_ || !shown_) gtk_widget_input_shape_combine_region(widget, nullptr);
    } else if (!damage.empty() || !shown_ || everyClick_) {
        // Without damage the last region still holds, unless the pane was hidden or took every
        // click.
        cairo_region_t* input = cairo_region_create();
        for (const PixelRect& r : shape) {
            const cairo_rectangle_int_t box = inPoints(r, scale);
            cairo_region_union_rectangle(input, &box);
        }
        gtk_widget_input_shape_combine_region(widget, input);
        cairo_region_destroy(input);
    }
    everyClick_ = everyClick;
    for (const PixelRect& r : damage) {
        const cairo_rectangle_int_t box = inPoints(r, scale);
        gtk_widget_queue_draw_area(widget, box.x, box.y, box.width, box.height);
    }
    // Shown last, so that it does not appear with an outdated input shape.
    if (!shown_) gtk_widget_show(widget);
    shown_ = true;
}

void OverPagesPane::raise() {
    auto* widget = static_cast<GtkWidget*>(widget_);
    gtk_overlay_reorder_overlay(GTK_OVERLAY(layer_), widget, -1);
    if (GdkWindow* below = gtk_widget_get_parent_window(widget)) gdk_window_raise(below);
}

}  // namespace platform
