/*
 * Drives real pointer and keyboard input by queueing XTest events, which the X server then routes
 * by pointer position and focus. The pointing step grabs the server and leaves it grabbed, so each
 * caller queues its button events first and then ungrabs and flushes. The desktop-window variants
 * look up the window before any grab and return false when there is none. A two-finger press
 * leaves Control and button 1 down across calls until liftTwoFingers releases them.
 */
#include "DisplayInput.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>

namespace webtest {

namespace {
Display* display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// The window raised and the pointer at its point; the caller ungrabs the server.
void pointAt(GdkWindow* window, int x, int y) {
    Display* d = display();
    XGrabServer(d);
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    XRaiseWindow(d, GDK_WINDOW_XID(window));
    // XTest takes root coordinates, so the window's origin is added: origin (100, 50) and point
    // (10, 20) put the pointer at (110, 70). Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(d, -1, originX + x, originY + y, CurrentTime);
}

KeyCode controlKey() { return XKeysymToKeycode(display(), XK_Control_L); }
}  // namespace

void clickOnWindow(GdkWindow* window, int x, int y) {
    Display* d = display();
    pointAt(window, x, y);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XUngrabServer(d);
    XFlush(d);
}

void typeOnDisplay(unsigned long keySymbol) {
    const KeyCode code = XKeysymToKeycode(display(), keySymbol);
    XTestFakeKeyEvent(display(), code, True, CurrentTime);
    XTestFakeKeyEvent(display(), code, False, CurrentTime);
    XFlush(display());
}

GdkWindow* shownDesktopWindow() {
    GList* all = gtk_window_list_toplevels();
    GdkWindow* found = nullptr;
    // There is no break, so among several matches the last in the list wins. g_strcmp0 accepts the
    // null title of an untitled window.
    for (GList* l = all; l; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Sonvale") == 0)
            found = gtk_widget_get_window(GTK_WIDGET(l->data));
    // Only the list cells belong to the caller; the windows stay GTK's.
    g_list_free(all);
    return found;
}

bool clickOnDesktopWindow(double x, double y) {
    GdkWindow* window = shownDesktopWindow();
    if (!window) return false;
    clickOnWindow(window, int(std::lround(x)), int(std::lround(y)));
    return true;
}

bool pressTwoFingersOnDesktopWindow(double x, double y) {
    GdkWindow* window = shownDesktopWindow();
    if (!window) return false;
    Display* d = display();
    pointAt(window, int(std::lround(x)), int(std::lround(y)));
    // Control goes down before the button so that the press already carries the modifier;
    // liftTwoFingers releases them in the reverse order.
    XTestFakeKeyEvent(d, controlKey(), True, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XUngrabServer(d);
    XFlush(d);
    return true;
}

void liftTwoFingers() {
    Display* d = display();
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XTestFakeKeyEvent(d, controlKey(), False, CurrentTime);
    XFlush(d);
}

}  // namespace webtest
