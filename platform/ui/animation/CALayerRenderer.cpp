/*
 * Rasterises a layer tree on the CPU into an RGBA bitmap. CALayerRenderInImage checks the scale
 * and size, allocates a Canvas and calls draw on the root; draw then recurses through the
 * sublayers, handing down a clip rectangle and a multiplied opacity. All layers blend straight
 * into the one shared Canvas, so the order of the calls is the paint order. Once the recursion
 * ends, the premultiplied floats are turned into straight bytes.
 */
#include "platform/ui/animation/CALayerRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {
constexpr double kMaxPixels = 4096.0 * 4096.0;

// Premultiplied colour in floats while drawing; straight bytes at the end.
struct Canvas {
    size_t width, height;
    double scale;
    CGPoint origin;  // the root point at the top-left corner
    std::vector<float> pixels;

    CGPoint centreOf(size_t x, size_t y) const {
        return {origin.x + (double(x) + 0.5) / scale, origin.y + (double(y) + 0.5) / scale};
    }
    // The pixel range whose centres fall in `r`.
    void range(CGRect r, size_t* x0, size_t* x1, size_t* y0, size_t* y1) const {
        // The centre of column x lies at o + (x + 0.5) / scale, so this solves for the first x at
        // or past `from`. At scale 2 and origin 0, an extent from 1 to 3 gives 2 and 6: columns 2
        // to 5, centres 1.25 to 2.75. Using it for both edges makes the range half-open, so
        // abutting rectangles share no pixel. The clamp comes before the cast because a negative
        // double doesn't fit size_t.
        auto first = [&](double from, double o, size_t limit) {
            return size_t(std::clamp(std::ceil((from - o) * scale - 0.5), 0.0, double(limit)));
        };
        *x0 = first(r.origin.x, origin.x, width);
        *x1 = first(r.origin.x + r.size.width, origin.x, width);
        *y0 = first(r.origin.y, origin.y, height);
        *y1 = first(r.origin.y + r.size.height, origin.y, height);
    }
    // Source-over blending: the colour comes in straight and is multiplied by alpha here. Red at
    // alpha 0.5 over opaque white leaves (1, 0.5, 0.5, 1). x and y aren't checked, so they must
    // come from range().
    void blend(size_t x, size_t y, double r, double g, double b, double a) {
        float* p = &pixels[(y * width + x) * 4];
        const float alpha = float(std::clamp(a, 0.0, 1.0));
        p[0] = float(r) * alpha + p[0] * (1 - alpha);
        p[1] = float(g) * alpha + p[1] * (1 - alpha);
        p[2] = float(b) * alpha + p[2] * (1 - alpha);
        p[3] = alpha + p[3] * (1 - alpha);
    }
};

CGRect intersect(CGRect a, CGRect b) {
    const double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    const double x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    // Rectangles that don't meet give a zero size instead of a negative one, and range() then
    // yields an empty loop.
    return {{x0, y0}, {std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)}};
}

bool insideRounded(CGPoint p, CGRect r, double radius) {
    if (p.x < r.origin.x || p.y < r.origin.y || p.x >= r.origin.x + r.size.width || p.y >= r.origin.y + r.size.height)
        return false;
    // Without this limit the bounds of the clamps below would cross, which std::clamp doesn't
    // allow.
    radius = std::min({radius, r.size.width / 2, r.size.height / 2});
    if (radius <= 0) return true;
    // (cx, cy) is the nearest point of the rectangle inset by the radius, so only points near a
    // corner can be too far from it. In a 10 x 10 rectangle with radius 3, (1, 1) is measured from
    // (3, 3): 8 <= 9, inside; (0.5, 0.5) gives 12.5, outside.
    const double cx = std::clamp(p.x, r.origin.x + radius, r.origin.x + r.size.width - radius);
    const double cy = std::clamp(p.y, r.origin.y + radius, r.origin.y + r.size.height - radius);
    return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= radius * radius;
}

void draw(const CALayer& layer, const CALayer& root, CGRect clip, double opacity, Canvas& canvas,
          const CALayerContentsProvider& contentsOf) {
    if (layer.isHidden()) return;
    // Opacity applies to each blend, not to the finished subtree, so a half-opaque layer's
    // background shows through its own sublayers.
    opacity *= layer.opacity();
    if (opacity <= 0) return;
    // The root's own bounds are used unconverted, which matches the canvas origin.
    const CGRect rect = &layer == &root ? layer.bounds() : layer.convertRectToLayer(layer.bounds(), &root);
    const double radius = layer.cornerRadius();
    size_t x0, x1, y0, y1;
    canvas.range(intersect(rect, clip), &x0, &x1, &y0, &y1);

    if (const auto& c = layer.backgroundColor(); c && c->alpha > 0)
        for (size_t y = y0; y < y1; ++y)
            for (size_t x = x0; x < x1; ++x)
                if (insideRounded(canvas.centreOf(x, y), rect, radius))
                    canvas.blend(x, y, c->red, c->green, c->blue, c->alpha * opacity);

    std::shared_ptr<const CGImage> image = contentsOf ? contentsOf(layer) : nullptr;
    if (!image) image = layer.contents();
    if (image && image->width() > 0 && image->height() > 0 && rect.size.width > 0 && rect.size.height > 0)
        for (size_t y = y0; y < y1; ++y)
            for (size_t x = x0; x < x1; ++x) {
                const CGPoint p = canvas.centreOf(x, y);
                if (!insideRounded(p, rect, radius)) continue;
                const double u = (p.x - rect.origin.x) / rect.size.width, v = (p.y - rect.origin.y) / rect.size.height;
                // Nearest-pixel sampling: with an image 2 pixels wide over 10 points, 4.5 reads
                // column 0 and 5.5 column 1. The min guards against u or v rounding up to 1.
                const CGPixel s = image->pixel(std::min(image->width() - 1, size_t(u * double(image->width()))),
                                               std::min(image->height() - 1, size_t(v * double(image->height()))));
                canvas.blend(x, y, s.red / 255.0, s.green / 255.0, s.blue / 255.0, s.alpha / 255.0 * opacity);
            }

    // Without masksToBounds the sublayers get the inherited clip, so they may draw outside this
    // layer.
    const CGRect inner = layer.masksToBounds() ? intersect(rect, clip) : clip;
    for (const auto& sub : layer.sublayers()) draw(*sub, root, inner, opacity, canvas, contentsOf);

    const double border = layer.borderWidth();
    if (border > 0 && layer.borderColor().alpha > 0) {
        const CGColor c = layer.borderColor();
        const CGRect hole{{rect.origin.x + border, rect.origin.y + border},
                          {std::max(0.0, rect.size.width - 2 * border), std::max(0.0, rect.size.height - 2 * border)}};
        for (size_t y = y0; y < y1; ++y)
            for (size_t x = x0; x < x1; ++x) {
                const CGPoint p = canvas.centreOf(x, y);
                // The border is the ring between the outline and the hole. Reducing the hole's
                // radius by the border keeps the ring even round the corners: radius 3 and border
                // 1 leave a hole of radius 2. A border over half the side makes the hole empty,
                // and the whole shape is filled.
                if (insideRounded(p, rect, radius) && !insideRounded(p, hole, std::max(0.0, radius - border)))
                    canvas.blend(x, y, c.red, c.green, c.blue, c.alpha * opacity);
            }
    }
}
}  // namespace

std::shared_ptr<const CGImage> CALayerRenderInImage(const CALayer& root, double scale,
                                                    const CALayerContentsProvider& contentsOf) {
    // Written as a negation so that NaN is refused too.
    if (!(scale > 0) || !std::isfinite(scale)) return nullptr;
    const CGRect bounds = root.bounds();
    // The small subtraction keeps a product a hair over 300 at 300 pixels, not 301; a real
    // fraction such as 100.5 still rounds up to 101.
    const double width = std::ceil(bounds.size.width * scale - 1e-9), height = std::ceil(bounds.size.height * scale - 1e-9);
    if (!(width >= 1 && height >= 1) || width * height > kMaxPixels) return nullptr;
    Canvas canvas{size_t(width), size_t(height), scale, bounds.origin, std::vector<float>(size_t(width * height) * 4)};
    draw(root, root, bounds, 1, canvas, contentsOf);
    std::vector<uint8_t> rgba(canvas.pixels.size());
    for (size_t i = 0; i < canvas.pixels.size(); i += 4) {
        const float a = canvas.pixels[i + 3];
        // Divides alpha back out: (0.5, 0, 0, 0.5) becomes 255, 0, 0, 128. Untouched pixels have
        // alpha 0 and are written as 0 to avoid dividing by it.
        for (size_t c = 0; c < 3; ++c)
            rgba[i + c] = a > 0 ? uint8_t(std::lround(std::clamp(canvas.pixels[i + c] / a, 0.0f, 1.0f) * 255)) : 0;
        rgba[i + 3] = uint8_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
    }
    return CGImage::make(size_t(width), size_t(height), std::move(rgba));
}

}  // namespace platform
