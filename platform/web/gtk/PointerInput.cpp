#include "platform/web/gtk/PointerInput.h"

#include <gtk/gtk.h>

namespace platform::web {

void sendPointer(WebKitWebView* view, PointerPhase phase, double x, double y, uint32_t milliseconds) {
    GtkWidget* widget = GTK_WIDGET(view);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return;  // not realized: no page can be shown to take input
    GdkEventType type = phase == PointerPhase::Down ? GDK_BUTTON_PRESS
                        : phase == PointerPhase::Up ? GDK_BUTTON_RELEASE
                                                    : GDK_MOTION_NOTIFY;
    GdkEvent* event = gdk_event_new(type);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    gdk_event_set_device(event, seat ? gdk_seat_get_pointer(seat) : nullptr);
    int rootX = 0;
    int rootY = 0;
    gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), &rootX, &rootY);
    // The button is held during a move and at the release, as a real pointer reports it.
    auto held = static_cast<guint>(phase == PointerPhase::Down ? 0 : GDK_BUTTON1_MASK);
    // Motion and button events share these fields under their own names.
    auto fill = [&](auto& e) {
        e.window = GDK_WINDOW(g_object_ref(window));
        e.send_event = TRUE;
        e.time = milliseconds;
        e.x = x;
        e.y = y;
        e.x_root = rootX;
        e.y_root = rootY;
        e.state = held;
    };
    if (type == GDK_MOTION_NOTIFY) {
        fill(event->motion);
    } else {
        fill(event->button);
        event->button.button = 1;
    }
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

}  // namespace platform::web
