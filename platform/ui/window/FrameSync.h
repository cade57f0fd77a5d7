#pragma once
// The desktop's frame synchronisation for a shown toplevel window.

typedef struct _GdkWindow GdkWindow;

namespace platform {

// Frames are paced by the display link. Synchronising them with a compositing window manager
// would cost a round trip to the X server on every frame on a desktop where none runs.
void unsyncFrames(GdkWindow* window);

}  // namespace platform
