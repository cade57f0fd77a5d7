#include "DisplayInput.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace webtest {

namespace {
Display* display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
}  // namespace

void clickOnWindow(GdkWindow* window, int x, int y) {
    Display* d = display();
    XGrabServer(d);
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    XRaiseWindow(d, GDK_WINDOW_XID(window));
    XTestFakeMotionEvent(d, -1, originX + x, originY + y, CurrentTime);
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

}  // namespace webtest
