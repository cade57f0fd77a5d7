// Apart from the rest of the window: the X headers' macros (None, Status) clash with our names.
#include "platform/ui/window/FrameSync.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace platform {

void unsyncFrames(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
    if (window && GDK_IS_X11_WINDOW(window)) gdk_x11_window_set_frame_sync_enabled(window, FALSE);
#else
    (void)window;
#endif
}

}  // namespace platform
