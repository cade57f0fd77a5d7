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
    if (type == GDK_MOTION_NOTIFY) {
        GdkEventMotion& motion = event->motion;
        motion.window = GDK_WINDOW(g_object_ref(window));
        motion.send_event = TRUE;
        motion.time = milliseconds;
        motion.x = x;
        motion.y = y;
        motion.x_root = rootX;
        motion.y_root = rootY;
        motion.state = held;
    } else {
        GdkEventButton& button = event->button;
        button.window = GDK_WINDOW(g_object_ref(window));
        button.send_event = TRUE;
        button.time = milliseconds;
        button.x = x;
        button.y = y;
        button.x_root = rootX;
        button.y_root = rootY;
        button.button = 1;
        button.state = held;
    }
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

}  // namespace platform::web
