#pragma once
// What the window paints over its embedded pages (an ad's close button over its page), shown
// above the pages' widgets: a clear child of the window's overlay showing the painter's picture
// of those views (see WindowCanvas::overPages()), which takes the mouse only where they are;
// elsewhere the pointer reaches the pages and the picture. Hidden while nothing lies over a page
// and the window takes its touches.
// Main thread only.

#include <functional>
#include <vector>

#include "platform/ui/window/FrameSurvey.h"

namespace platform {

class OverPagesPane {
public:
    // `layer` is the window's GtkOverlay; `paint` paints the picture of what lies over the pages
    // into a cairo context (a cairo_t*) in window points.
    OverPagesPane(void* layer, std::function<void(void* cr)> paint);
    ~OverPagesPane();
    OverPagesPane(const OverPagesPane&) = delete;
    OverPagesPane& operator=(const OverPagesPane&) = delete;

    // The pane's GtkWidget, for the window to give it its pointer handlers.
    void* widget() const { return widget_; }
    // Where the views lie now and what of them changed, in device pixels at `scale` per point.
    // With `everyClick` the pane takes the pointer over the whole window, pages included.
    void update(const std::vector<PixelRect>& shape, const std::vector<PixelRect>& damage, double scale,
                bool everyClick);
    // Above the widgets the overlay took since.
    void raise();

private:
    void* layer_;
    void* widget_;
    std::function<void(void* cr)> paint_;
    bool shown_ = false;
    bool everyClick_ = false;
};

}  // namespace platform
