#include "platform/ui/window/EmbeddedWidget.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/ui/window/SurfacePixels.h"

namespace platform {

namespace {
// Never destroyed: web views held by process-wide objects end during exit, after a static
// registry would already be gone.
std::vector<std::weak_ptr<EmbeddedWidget>>& registry() {
    static auto* widgets = new std::vector<std::weak_ptr<EmbeddedWidget>>();
    return *widgets;
}
std::vector<std::weak_ptr<UIWindow>>& desktopShown() {
    static auto* windows = new std::vector<std::weak_ptr<UIWindow>>();
    return *windows;
}
}  // namespace

void EmbeddedWidget::setShownOnDesktop(const std::weak_ptr<UIWindow>& window, bool shown) {
    auto& windows = desktopShown();
    // The same window even once it is gone, and any other gone window.
    std::erase_if(windows, [&](const std::weak_ptr<UIWindow>& w) {
        return w.expired() || (!w.owner_before(window) && !window.owner_before(w));
    });
    if (shown) windows.push_back(window);
}

bool EmbeddedWidget::shownOnDesktop(const UIWindow& window) {
    return std::ranges::any_of(desktopShown(), [&](const std::weak_ptr<UIWindow>& w) { return w.lock().get() == &window; });
}

std::shared_ptr<const CGImage> EmbeddedWidget::drawnPixels() const {
    auto* widget = static_cast<GtkWidget*>(toolkitWidget());
    if (!widget) return nullptr;
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    cairo_surface_t* kept = nullptr;
    int x = 0, y = 0;
    if (GTK_IS_OFFSCREEN_WINDOW(toplevel)) {
        // An offscreen window keeps what was last drawn into it: copying it makes nothing draw again.
        kept = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(toplevel));
        if (!kept || !gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y)) return nullptr;
    } else {
        // In a window on the display the widget paints again what it last drew (a page, the last
        // frame its engine handed over), once a size given since the last frame is laid out.
        if (!gtk_widget_is_drawable(widget)) return nullptr;
        if (GTK_IS_CONTAINER(toplevel)) gtk_container_check_resize(GTK_CONTAINER(toplevel));
    }
    const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    if (width <= 0 || height <= 0) return nullptr;
    const int scale = gtk_widget_get_scale_factor(widget);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    if (kept) {
        cairo_set_source_surface(cr, kept, -x, -y);
        cairo_paint(cr);
    } else {
        gtk_widget_draw(widget, cr);
    }
    cairo_destroy(cr);
    auto pixels = pixelsOfSurface(surface);
    cairo_surface_destroy(surface);
    return pixels;
}

void EmbeddedWidget::add(const std::shared_ptr<EmbeddedWidget>& widget) { registry().push_back(widget); }

void EmbeddedWidget::remove(const EmbeddedWidget& widget) {
    auto& widgets = registry();
    widgets.erase(std::remove_if(widgets.begin(), widgets.end(),
                                 [&](const std::weak_ptr<EmbeddedWidget>& w) {
                                     auto alive = w.lock();
                                     return !alive || alive.get() == &widget;
                                 }),
                  widgets.end());
}

std::vector<std::shared_ptr<EmbeddedWidget>> EmbeddedWidget::all() {
    std::vector<std::shared_ptr<EmbeddedWidget>> alive;
    for (const auto& w : registry())
        if (auto widget = w.lock()) alive.push_back(std::move(widget));
    return alive;
}

}  // namespace platform
