#pragma once
// The pixels of a shown toplevel window on an X display, as a cairo surface kept between frames
// (in the window's points): what is drawn there shows at once, without the buffer that the
// toolkit makes, fills and copies for each of its frames. Main thread only.

typedef struct _GdkWindow GdkWindow;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class WindowPixels {
public:
    WindowPixels() = default;
    ~WindowPixels();
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    // The pixels of `window` as it is now (its size and scale); null on a display other than X11.
    cairo_surface_t* of(GdkWindow* window);
    // Lets go of the surface (before its window goes).
    void reset();

private:
    GdkWindow* window_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
};

}  // namespace platform
