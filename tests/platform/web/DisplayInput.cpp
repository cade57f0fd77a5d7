#include "DisplayInput.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace webtest {

namespace {
Display* display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
}  // namespace

void clickOnDisplay(int x, int y) {
    XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(display(), 1, False, CurrentTime);
    XFlush(display());
}

void typeOnDisplay(unsigned long keySymbol) {
    const KeyCode code = XKeysymToKeycode(display(), keySymbol);
    XTestFakeKeyEvent(display(), code, True, CurrentTime);
    XTestFakeKeyEvent(display(), code, False, CurrentTime);
    XFlush(display());
}

}  // namespace webtest
