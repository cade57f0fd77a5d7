#pragma once
// The picture of a window as pixels: paints the window's layer tree (presentation values, so
// animations are seen moving) with cairo, text with Pango, into a bitmap kept between frames.
// Each paint surveys the tree first and paints again only the pixels of layers that changed
// (see FrameSurvey): a scrolling title repaints its strip, not the window.
//
// Each visible layer, back to front, is drawn at its position, anchor point and transform, with
// its background colour, corner radius, shadow (of its rounded bounds, blurred by its radius; the
// blurred masks are kept while used), contents, gradient (gradient layers),
// the text of a label (its font, colour, alignment and line count, centred vertically as a label
// is), the image of an image view (in its content mode; symbol images as a glyph tinted with the
// view's tint colour), the image of a button without a title (in its middle at its size, smaller
// where the button is), the image of a pattern view repeated over its bounds, its sublayers (clipped when it masks to its bounds; a replicator's once per
// instance, at most 256), its mask's alpha and
// its border, all at its opacity. Decoded images, text layouts and shadow masks are kept while
// recent frames use them.
// Main thread only.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ui/animation/CGImage.h"
#include "platform/ui/window/FrameSurvey.h"
#include "platform/util/Geometry.h"

namespace platform {

class CALayer;
class UIWindow;

class WindowCanvas {
public:
    WindowCanvas();
    ~WindowCanvas();
    WindowCanvas(const WindowCanvas&) = delete;
    WindowCanvas& operator=(const WindowCanvas&) = delete;

    // Paints what changed in the window's bounds since the last paint (all of them at first, and
    // after a change of size or scale) at `scale` pixels per point; false when the size is empty
    // or over 4096 x 4096 pixels (the picture is then left as it was).
    bool paint(const UIWindow& window, double scale);
    // The rectangles the last paint painted (none when nothing had changed), in device pixels.
    const std::vector<PixelRect>& damage() const;
    // The next paint paints the whole picture.
    void invalidate();
    size_t pixelWidth() const;
    size_t pixelHeight() const;
    // The last picture as a bitmap (null before the first paint).
    std::shared_ptr<const CGImage> snapshot() const;
    // The backing surface (a cairo image surface) for the window to show; null before a paint.
    void* surface() const;

    // Where the layers asked for were drawn by the last paint, in window points: the box of their
    // transformed bounds, and the part of it left by their ancestors' clipping. A layer that was
    // not drawn (hidden, fully transparent, out of the tree, under such a layer) has none.
    using Placement = FrameSurvey::Placement;
    void setLocatedLayers(std::vector<const CALayer*> layers);
    const std::vector<Placement>& placements() const;

    // What is painted after a located layer (views added to it and all after its tree), over its
    // visible part (a close button over an embedded page), painted again on a clear picture of its own: the window shows it above
    // the pages. Where it has pixels (device pixels; none when nothing lies over a page), and what
    // the last paint changed of it. Kept only while something lies over a page.
    const std::vector<PixelRect>& overPages() const;
    const std::vector<PixelRect>& overPagesDamage() const;
    // That picture (a cairo image surface of the picture's size, clear where nothing lies over a
    // page); null while nothing does.
    void* overPagesSurface() const;

private:
    void paintOverPages(const CALayer& root, const void* toDevice);
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
