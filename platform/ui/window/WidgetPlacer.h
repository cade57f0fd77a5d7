#pragma once
// The embedded widgets (see EmbeddedWidget.h) one desktop window shows: those whose view is in
// the window's UIWindow are taken into the window's widget layer and placed, each frame, where
// the painter drew their view's layer, clipped as the layer was and hidden where it was not
// drawn; the others are let go of. A page is drawn over the picture beneath it, so where the page
// is clear (a creative over its video) the views under its content show; views painted after it
// are shown above it by the window (see OverPagesPane). Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/window/WindowCanvas.h"

namespace platform {

class EmbeddedWidget;
class UIWindow;

class WidgetPlacer {
public:
    // `layer` is the window's GtkOverlay, whose main child is the picture; `paintPicture` paints
    // that picture into a cairo context (a cairo_t*) in window points.
    WidgetPlacer(void* layer, std::function<void(void* cr)> paintPicture);
    ~WidgetPlacer();
    WidgetPlacer(const WidgetPlacer&) = delete;
    WidgetPlacer& operator=(const WidgetPlacer&) = delete;

    // Takes the widgets whose view is now in `window` and lets go of the rest; returns the
    // layers of the taken ones' views, for the painter to locate.
    std::vector<const CALayer*> gather(const UIWindow& window);
    void place(const std::vector<WindowCanvas::Placement>& placements);
    // Gives every widget back to its owner.
    void releaseAll();
    size_t count() const;
    // How many widgets were ever taken: a widget taken is put above the overlay's others.
    size_t taken() const { return taken_; }

private:
    struct Held;
    void release(Held& held);
    void* layer_;
    const std::function<void(void* cr)> paintPicture_;
    std::vector<std::unique_ptr<Held>> held_;
    size_t taken_ = 0;
};

}  // namespace platform
