// Apart from the rest of the window: the X headers' macros (None, Status) clash with our names.
#include "platform/ui/window/WindowPixels.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#endif

namespace platform {

WindowPixels::~WindowPixels() { reset(); }

void WindowPixels::reset() {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
    window_ = nullptr;
}

cairo_surface_t* WindowPixels::of(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
    if (!window || !GDK_IS_X11_WINDOW(window)) return nullptr;
    // A cairo Xlib surface is bound to one drawable, so another window drops the old surface and
    // gets its own below.
    if (window != window_) reset();
    const int scale = gdk_window_get_scale_factor(window);
    // GDK gives sizes in points while X counts device pixels: 400 x 300 at scale 2 becomes 800 x
    // 600.
    const int width = gdk_window_get_width(window) * scale, height = gdk_window_get_height(window) * scale;
    if (!surface_) {
        surface_ = cairo_xlib_surface_create(gdk_x11_display_get_xdisplay(gdk_window_get_display(window)),
                                             gdk_x11_window_get_xid(window),
                                             gdk_x11_visual_get_xvisual(gdk_window_get_visual(window)), width, height);
        window_ = window;
    } else if (cairo_xlib_surface_get_width(surface_) != width || cairo_xlib_surface_get_height(surface_) != height) {
        // Cairo is not told when an X window is resized; with the old size it would clip drawing
        // to the old bounds.
        cairo_xlib_surface_set_size(surface_, width, height);
    }
    cairo_surface_set_device_scale(surface_, scale, scale);
    // Still owned here: the caller must not destroy it, and it ends with reset() or a call for
    // another window.
    return surface_;
#else
    (void)window;
    return nullptr;
#endif
}

}  // namespace platform
