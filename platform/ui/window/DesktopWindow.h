#pragma once
// The application's window shown on the desktop (GTK 3): the window's layer tree painted by a
// WindowCanvas, sized as the UIWindow's bounds in points at the desktop's scale.
//
// Drawing: while started, a display link (30 frames a second, on Clock) repaints the picture
// when a commit changed the layer tree, while some layer has animations (and once after the
// last ends), and after a resize; otherwise it sleeps and nothing is painted. A frame paints
// only the pixels that changed (see WindowCanvas) and hands just those to the desktop, which
// shows them on its own next frame, after the work due on the main loop. The window shows the
// last picture whenever the desktop asks, without painting it again.
//
// Embedded widgets (web pages, see EmbeddedWidget.h) of views in the UIWindow lie over the
// picture while started, placed and clipped where each frame painted their views; they draw
// themselves, take the pointer's hovering and wheel, and take keys while they have the focus
// (which a press on the picture takes back). Views painted after a page and over it (a close
// button, a sheet) are shown above it. Stopping gives the widgets back to their owners.
//
// Input: a mouse button pressed, dragged and released anywhere inside the window, over a page
// too, becomes one touch through the UIWindow's hit testing (window points), so the recognizers
// of the view it lands on and of its ancestors see it; a page gets the press from its web view's
// touch handling. With Control held at the press it becomes two fingers put down together at the
// pointer, moved and lifted together (what a two-finger gesture needs on a desktop without a
// touch screen). The window takes the keyboard as it shows, and keys go to the key handler;
// closing the window calls the close handler (the window itself stays until stop()).
//
// Resizing: a new size becomes the screen's bounds and the orientation (landscape when wider
// than tall) of the device and of the window's scene; the resize handler runs after.
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/animation/CGImage.h"
#include "platform/util/Geometry.h"

namespace platform {

class UIWindow;
class WindowCanvas;
struct PixelRect;
class CADisplayLink;

class DesktopWindow : public std::enable_shared_from_this<DesktopWindow> {
public:
    struct Options {
        std::function<void()> onClose;
        std::function<void(char key)> onKey;
        std::function<void(CGSize points)> onResize;
    };
    // Whether a desktop display (X11 or Wayland) is set and can be opened.
    static bool displayAvailable();
    // Null when no display can be opened.
    static std::shared_ptr<DesktopWindow> make(std::shared_ptr<UIWindow> window, Options options);
    ~DesktopWindow();

    void start();
    void stop();
    // Paints now when something changed; true when some pixels were painted.
    bool redraw();
    size_t framesPainted() const { return framesPainted_; }
    // The picture the window shows (null before the first paint).
    std::shared_ptr<const CGImage> snapshot() const;
    // What the window shows now, embedded widgets included, at the window's scale (null while
    // the window is not shown). Drawn again into a picture of its own, not read back from the
    // display, where other windows may lie over it.
    std::shared_ptr<const CGImage> screenshot() const;
    // How many embedded widgets the window holds now.
    size_t embeddedWidgets() const;
    double scale() const { return scale_; }

    // The mouse, in window points (what the window's events become).
    enum class Fingers { One, Two };
    void mouseDown(CGPoint point, Fingers fingers = Fingers::One);
    void mouseDragged(CGPoint point);
    void mouseUp(CGPoint point);
    // Asks the desktop for a new size (in points); the resize follows when the desktop grants it.
    void requestSize(CGSize points);
    // A size the desktop gave the window.
    void sizeChanged(CGSize points);
    void keyPressed(char key);
    void closeRequested();

private:
    DesktopWindow(std::shared_ptr<UIWindow> window, Options options);
    bool animating() const;
    void changed();
    void connectPointer();
    // A point of the toplevel window in the picture's points.
    CGPoint pointInPicture(double x, double y) const;
    void frame();
    // Paints the window's picture into a cairo context in window points; false before the first.
    bool paintPicture(void* cr) const;
    // Paints what lies over the pages (see WindowCanvas::overPages()), clear elsewhere.
    void paintOverPages(void* cr) const;
    void present(const std::vector<PixelRect>& damage);
    std::weak_ptr<UIWindow> window_;
    Options options_;
    std::unique_ptr<WindowCanvas> canvas_;
    struct Widgets;
    std::unique_ptr<Widgets> widgets_;
    std::shared_ptr<CADisplayLink> link_;
    size_t observer_ = 0;
    bool dirty_ = true, wasAnimating_ = false;
    size_t framesPainted_ = 0;
    double scale_ = 1;
    struct Touch;
    std::unique_ptr<Touch> touch_;
};

}  // namespace platform
