#include "platform/ui/window/WindowCanvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/animation/CAGradientLayer.h"
#include "platform/ui/animation/CAReplicatorLayer.h"
#include "platform/ui/kit/SymbolGlyph.h"
#include "platform/ui/kit/TextMetrics.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/SurfacePixels.h"
#include "platform/ui/window/ViewDrawing.h"

namespace platform {

namespace {
constexpr double kMaxPixels = 4096.0 * 4096.0;
// Copies a replicator draws at most, and the widest shadow blur (points) drawn.
constexpr long kMaxInstances = 256;
constexpr double kMaxShadowBlur = 100;
// The widest blur of a layer's tree (points).
constexpr double kMaxLayerBlur = 100;
// Past this many separate rectangles, a frame paints the box around them.
constexpr int kMaxDamageRects = 32;
// Two damaged boxes are painted as the box around both when that adds at most this many pixels
// (times the scale squared): cairo pays far more for each rectangle of a clip than for the few
// pixels between close ones (the visualiser's bars are one box, not twenty).
constexpr double kMergeSlackPixels = 64 * 64;

int area(const PixelRect& r) { return r.width * r.height; }

PixelRect boxAround(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.width, b.x + b.width) - x0, std::max(a.y + a.height, b.y + b.height) - y0};
}

// Merges close boxes until no merge is cheap; the result covers every box given. So many boxes
// that merging them would cost more than painting their extents are their extents.
std::vector<PixelRect> coalesce(std::vector<PixelRect> boxes, double scale) {
    if (boxes.size() > 2 * kMaxDamageRects) {
        PixelRect all = boxes[0];
        for (const PixelRect& b : boxes) all = boxAround(all, b);
        return {all};
    }
    const double slack = kMergeSlackPixels * scale * scale;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const PixelRect box = boxAround(boxes[i], boxes[j]);
                if (area(box) <= area(boxes[i]) + area(boxes[j]) + slack) {
                    boxes[i] = box;
                    boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                    merged = true;
                    break;
                }
            }
    }
    return boxes;
}

// Three passes of a box blur over each 8-bit channel of an image surface (`channels` bytes a
// pixel: 1 for alpha, 4 for premultiplied colour): close to a Gaussian of `sigma` pixels.
void boxBlur(cairo_surface_t* surface, double sigma, int channels) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || w <= 0 || h <= 0) return;
    const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    std::vector<unsigned char> line(size_t(std::max(w, h)));
    auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j) line[size_t(j)] = at(i, j);
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += (k >= 0 && k < length) ? line[size_t(k)] : 0;
            for (int j = 0; j < length; ++j) {
                at(i, j) = (unsigned char)(sum / (2 * radius + 1));
                const int out = j - radius, in = j + radius + 1;
                if (out >= 0) sum -= line[size_t(out)];
                if (in < length) sum += line[size_t(in)];
            }
        }
    };
    for (int c = 0; c < channels; ++c) {
        for (int round = 0; round < 3; ++round) {
            pass(h, w, [&](int y, int x) -> unsigned char& { return data[y * stride + x * channels + c]; });
            pass(w, h, [&](int x, int y) -> unsigned char& { return data[y * stride + x * channels + c]; });
        }
    }
    cairo_surface_mark_dirty(surface);
}

void roundedRect(cairo_t* cr, CGRect r, double radius) {
    radius = std::min({radius, r.size.width / 2, r.size.height / 2});
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const CGColor& c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

// A frame paints only what changed, so what a still part of the picture uses is kept a while
// after its last paint (some seconds of steady movement), not only while each frame uses it.
constexpr uint64_t kKeepForPaints = 300;

template <typename Map, typename Release>
void sweepUnused(Map& entries, uint64_t paint, Release release) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (paint - it->second.lastUsed <= kKeepForPaints) {
            ++it;
        } else {
            release(it->second);
            it = entries.erase(it);
        }
    }
}
}  // namespace

struct WindowCanvas::State {
    cairo_surface_t* surface = nullptr;
    PangoContext* pango = nullptr;
    struct CachedImage {
        std::weak_ptr<const CGImage> image;
        cairo_surface_t* surface;
        uint64_t lastUsed;
    };
    std::map<const CGImage*, CachedImage> images;
    struct CachedText {
        PangoLayout* layout;
        uint64_t lastUsed;
    };
    std::map<std::string, CachedText> texts;
    // Blurred shadow masks by shape, blur and scale: the blur is the costly part of a frame.
    struct CachedShadow {
        cairo_surface_t* mask;
        uint64_t lastUsed;
    };
    std::map<std::string, CachedShadow> shadows;
    // Images as scaled onto the picture, by image, placing (scale and offset in device pixels)
    // and the size of the surface they are cut to: filtering a scaled image is the costly part
    // of painting over it (a backdrop under the moving bars). The rendering is made when a
    // placing comes again, so that an image that moves is not rendered whole every frame.
    struct ScaledKey {
        const CGImage* image;
        double xx, yy, x0, y0;
        int width, height;
        auto operator<=>(const ScaledKey&) const = default;
    };
    struct CachedScaled {
        std::weak_ptr<const CGImage> image;
        cairo_surface_t* rendering;  // null until the placing comes again
        int x, y;                    // where it goes on the picture
        uint64_t lastUsed;
    };
    std::map<ScaledKey, CachedScaled> scaled;
    // Blurred trees, by layer, as drawn into a surface of their extent: the blur is costly and
    // what lies over a blurred backdrop moves far more often than the backdrop.
    struct CachedBlur {
        uint64_t treeKey;
        PixelRect area;
        double sigma;
        cairo_surface_t* rendering;
        uint64_t lastUsed;
    };
    std::map<const CALayer*, CachedBlur> blurs;
    // The blurred alpha of trees that cast their shadow, by layer, likewise.
    std::map<const CALayer*, CachedBlur> treeShadows;
    // The layer whose tree is being drawn for its blur or shadow (drawn there as it is), and
    // where on the picture the surface it is drawn into lies (device pixels).
    const CALayer* blurring = nullptr;
    int originX = 0, originY = 0;
    std::vector<const CALayer*> located;
    FrameSurvey survey;
    std::vector<PixelRect> painted;
    // What lies over the located layers (see overPages()): its picture, where it has pixels, and
    // what the last paint changed.
    cairo_surface_t* overPages = nullptr;
    std::vector<PixelRect> overPagesShape, overPagesPainted;
    // While painting what lies over them: the layers painted before a located layer and that
    // layer draw nothing of their own, those after (its sublayers too) draw as in the picture.
    bool paintingOverPages = false, pastPage = false;
    // The located layers and their ancestors: a page draws no pixel of its own (nor may the view
    // holding it), yet painting over pages must reach it to clear what lies under it.
    std::vector<const CALayer*> holdingPages;
    uint64_t paints = 0;
    double scale = 1;

    State() {
        pango = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(pango, options);
        cairo_font_options_destroy(options);
    }
    ~State() {
        for (auto& [key, entry] : images) cairo_surface_destroy(entry.surface);
        for (auto& [key, entry] : texts) g_object_unref(entry.layout);
        for (auto& [key, entry] : shadows) cairo_surface_destroy(entry.mask);
        for (auto& [key, entry] : scaled)
            if (entry.rendering) cairo_surface_destroy(entry.rendering);
        for (auto& [key, entry] : blurs) cairo_surface_destroy(entry.rendering);
        for (auto& [key, entry] : treeShadows) cairo_surface_destroy(entry.rendering);
        if (surface) cairo_surface_destroy(surface);
        if (overPages) cairo_surface_destroy(overPages);
        g_object_unref(pango);
    }

    cairo_surface_t* imageSurface(const std::shared_ptr<const CGImage>& image) {
        auto it = images.find(image.get());
        if (it != images.end() && it->second.image.lock() == image) {
            it->second.lastUsed = paints;
            return it->second.surface;
        }
        if (it != images.end()) {
            cairo_surface_destroy(it->second.surface);
            images.erase(it);
        }
        const int w = int(image->width()), h = int(image->height());
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        const auto& rgba = image->rgba();
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
                const uint32_t a = p[3];
                auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
                row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
            }
        }
        cairo_surface_mark_dirty(s);
        images[image.get()] = {image, s, paints};
        return s;
    }

    // A layout of lines already broken (by the labels' own text model), never wrapped again.
    PangoLayout* textLayout(const std::string& text, const UIFont& font, NSTextAlignment alignment) {
        const std::string key = text + '\x1f' + font.fontName() + '\x1f' + std::to_string(font.pointSize()) + '\x1f' +
                                std::to_string(int(font.weight())) + '\x1f' + std::to_string(int(alignment));
        if (auto it = texts.find(key); it != texts.end()) {
            it->second.lastUsed = paints;
            return it->second.layout;
        }
        PangoLayout* layout = pango_layout_new(pango);
        PangoFontDescription* description = pango_font_description_new();
        // A named face draws in its own family; the system faces in the desktop's.
        const std::string family = !font.faceFamily().empty() ? font.faceFamily() : font.isMonospaced() ? "Monospace" : "Sans";
        pango_font_description_set_family(description, family.c_str());
        pango_font_description_set_absolute_size(description, font.pointSize() * PANGO_SCALE);
        pango_font_description_set_weight(description, font.isBold() ? PANGO_WEIGHT_BOLD
                                                       : font.weight() == UIFontWeight::Medium ? PANGO_WEIGHT_MEDIUM
                                                                                                : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
        pango_layout_set_alignment(layout, alignment == NSTextAlignment::Center  ? PANGO_ALIGN_CENTER
                                           : alignment == NSTextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                                 : PANGO_ALIGN_LEFT);
        texts[key] = {layout, paints};
        return layout;
    }

    // Drops what no recent frame used.
    void sweep() {
        sweepUnused(images, paints, [](CachedImage& e) { cairo_surface_destroy(e.surface); });
        sweepUnused(texts, paints, [](CachedText& e) { g_object_unref(e.layout); });
        sweepUnused(shadows, paints, [](CachedShadow& e) { cairo_surface_destroy(e.mask); });
        sweepUnused(scaled, paints, [](CachedScaled& e) {
            if (e.rendering) cairo_surface_destroy(e.rendering);
        });
        sweepUnused(blurs, paints, [](CachedBlur& e) { cairo_surface_destroy(e.rendering); });
        sweepUnused(treeShadows, paints, [](CachedBlur& e) { cairo_surface_destroy(e.rendering); });
    }

    // Text in `box`, centred vertically, aligned across. Labels break and measure their lines
    // with their own text model, which the desktop's fonts do not match exactly: a text a little
    // wider than its box is narrowed to fit, a much wider one is cut at the box.
    void drawText(cairo_t* cr, const std::string& text, const UIFont& font, const CGColor& color, CGRect box,
                  NSTextAlignment alignment) {
        PangoLayout* layout = textLayout(text, font, alignment);
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        const double width = double(w) / PANGO_SCALE, height = double(h) / PANGO_SCALE;
        const bool narrowed = width > box.size.width && width <= box.size.width * 1.5;
        const double sx = narrowed ? box.size.width / width : 1;
        double x = box.origin.x;
        if (alignment == NSTextAlignment::Center) x += (box.size.width - width * sx) / 2;
        if (alignment == NSTextAlignment::Right) x += box.size.width - width * sx;
        cairo_save(cr);
        if (width * sx > box.size.width) {
            cairo_rectangle(cr, box.origin.x, box.origin.y - height, box.size.width, box.size.height + 2 * height);
            cairo_clip(cr);
            x = std::max(x, box.origin.x);
        }
        setColor(cr, color);
        cairo_translate(cr, x, box.origin.y + (box.size.height - height) / 2);
        cairo_scale(cr, sx, 1);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
    }

    void drawGlyph(cairo_t* cr, char32_t glyph, const CGColor& color, CGRect box) {
        const double side = std::min(box.size.width, box.size.height);
        if (side <= 0) return;
        std::string text = TextMetrics::encodeUTF8(std::u32string(1, glyph));
        drawText(cr, text, UIFont::systemFontOfSize(side * 0.6), color, box, NSTextAlignment::Center);
    }

    // The glyph's ink (not its line box, which runs well past it) fitted into `box`, centred.
    void drawFittedGlyph(cairo_t* cr, char32_t glyph, const CGColor& color, CGRect box) {
        if (box.size.width <= 0 || box.size.height <= 0) return;
        const std::string text = TextMetrics::encodeUTF8(std::u32string(1, glyph));
        PangoLayout* layout = textLayout(text, UIFont::systemFontOfSize(100), NSTextAlignment::Left);
        PangoRectangle ink{};
        pango_layout_get_extents(layout, &ink, nullptr);
        const double w = double(ink.width) / PANGO_SCALE, h = double(ink.height) / PANGO_SCALE;
        if (w <= 0 || h <= 0) return;
        const double scale = std::min(box.size.width / w, box.size.height / h);
        cairo_save(cr);
        setColor(cr, color);
        cairo_translate(cr, box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, -(double(ink.x) / PANGO_SCALE + w / 2), -(double(ink.y) / PANGO_SCALE + h / 2));
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
    }

    // A symbol: "….circle.fill" is a disc in the colour with its mark cut out (play and pause as
    // shapes, so that they read at any size); others are their glyph, whose ink fills the box
    // when the symbol is scaled to it.
    void drawSymbol(cairo_t* cr, const std::string& name, const CGColor& color, CGRect box, bool fitted) {
        const double side = std::min(box.size.width, box.size.height);
        if (side <= 0) return;
        if (!name.ends_with(".circle.fill"))
            return fitted ? drawFittedGlyph(cr, symbolGlyph(name), color, box) : drawGlyph(cr, symbolGlyph(name), color, box);
        const double cx = box.origin.x + box.size.width / 2, cy = box.origin.y + box.size.height / 2;
        cairo_save(cr);
        cairo_push_group(cr);
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        cairo_arc(cr, cx, cy, side / 2, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        if (name.starts_with("play")) {
            cairo_move_to(cr, cx - side * 0.14, cy - side * 0.2);
            cairo_line_to(cr, cx + side * 0.22, cy);
            cairo_line_to(cr, cx - side * 0.14, cy + side * 0.2);
            cairo_close_path(cr);
            cairo_fill(cr);
        } else if (name.starts_with("pause")) {
            cairo_rectangle(cr, cx - side * 0.15, cy - side * 0.18, side * 0.1, side * 0.36);
            cairo_rectangle(cr, cx + side * 0.05, cy - side * 0.18, side * 0.1, side * 0.36);
            cairo_fill(cr);
        } else {
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            drawGlyph(cr, symbolGlyph(name), CGColor{1, 1, 1, 1}, box);
        }
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        cairo_restore(cr);
    }

    // The image filling `r`.
    // Padded, so that the edges keep their colour when scaled up, and cut to the picture.
    void paintScaled(cairo_t* cr, const std::shared_ptr<const CGImage>& image, double alpha) {
        cairo_rectangle(cr, 0, 0, double(image->width()), double(image->height()));
        cairo_clip(cr);
        cairo_set_source_surface(cr, imageSurface(image), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint_with_alpha(cr, alpha);
    }

    // The image scaled as `toDevice` places it on `target` (the picture, or a surface a blurred
    // tree is drawn into), cut to the target; null while the placing is new or turned.
    const CachedScaled* scaledRendering(const std::shared_ptr<const CGImage>& image, const cairo_matrix_t& toDevice,
                                        cairo_surface_t* target) {
        if (toDevice.xy != 0 || toDevice.yx != 0 || !(toDevice.xx > 0) || !(toDevice.yy > 0)) return nullptr;
        const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
        const ScaledKey key{image.get(), toDevice.xx, toDevice.yy, toDevice.x0, toDevice.y0, width, height};
        auto [it, added] = scaled.try_emplace(key, CachedScaled{image, nullptr, 0, 0, paints});
        CachedScaled& entry = it->second;
        if (!added && entry.image.lock() != image) {
            if (entry.rendering) cairo_surface_destroy(entry.rendering);
            entry = {image, nullptr, 0, 0, paints};
            added = true;
        }
        entry.lastUsed = paints;
        if (added) return nullptr;
        if (entry.rendering) return &entry;
        const double x0 = std::max(0.0, std::floor(toDevice.x0)), y0 = std::max(0.0, std::floor(toDevice.y0));
        const double x1 = std::min(double(width), std::ceil(toDevice.x0 + toDevice.xx * double(image->width())));
        const double y1 = std::min(double(height), std::ceil(toDevice.y0 + toDevice.yy * double(image->height())));
        if (!(x1 > x0 && y1 > y0)) return nullptr;
        entry.x = int(x0);
        entry.y = int(y0);
        entry.rendering = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(x1 - x0), int(y1 - y0));
        cairo_t* r = cairo_create(entry.rendering);
        cairo_matrix_t m = toDevice;
        m.x0 -= x0;
        m.y0 -= y0;
        cairo_set_matrix(r, &m);
        paintScaled(r, image, 1);
        cairo_destroy(r);
        return &entry;
    }

    void drawImage(cairo_t* cr, const std::shared_ptr<const CGImage>& image, CGRect r, double alpha) {
        if (r.size.width <= 0 || r.size.height <= 0 || image->width() == 0 || image->height() == 0) return;
        cairo_save(cr);
        cairo_translate(cr, r.origin.x, r.origin.y);
        cairo_scale(cr, r.size.width / double(image->width()), r.size.height / double(image->height()));
        cairo_matrix_t toDevice;
        cairo_get_matrix(cr, &toDevice);
        if (const CachedScaled* rendered = scaledRendering(image, toDevice, cairo_get_target(cr))) {
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, rendered->rendering, rendered->x, rendered->y);
            cairo_paint_with_alpha(cr, alpha);
        } else {
            paintScaled(cr, image, alpha);
        }
        cairo_restore(cr);
    }

    // The shape of a template image (its alpha) in `colour`, filling `r`.
    void drawTemplate(cairo_t* cr, const std::shared_ptr<const CGImage>& image, CGRect r, const CGColor& colour,
                      double alpha) {
        if (r.size.width <= 0 || r.size.height <= 0 || image->width() == 0 || image->height() == 0) return;
        cairo_save(cr);
        cairo_translate(cr, r.origin.x, r.origin.y);
        cairo_scale(cr, r.size.width / double(image->width()), r.size.height / double(image->height()));
        setColor(cr, colour, alpha);
        cairo_pattern_t* shape = cairo_pattern_create_for_surface(imageSurface(image));
        cairo_pattern_set_filter(shape, CAIRO_FILTER_GOOD);
        cairo_mask(cr, shape);
        cairo_pattern_destroy(shape);
        cairo_restore(cr);
    }

    // The image repeated over `b`, its first copy at `tile`.
    void drawPattern(cairo_t* cr, const std::shared_ptr<const CGImage>& image, CGRect tile, CGRect b, double alpha) {
        if (tile.size.width <= 0 || tile.size.height <= 0 || image->width() == 0 || image->height() == 0) return;
        cairo_save(cr);
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_clip(cr);
        cairo_translate(cr, tile.origin.x, tile.origin.y);
        cairo_scale(cr, tile.size.width / double(image->width()), tile.size.height / double(image->height()));
        cairo_set_source_surface(cr, imageSurface(image), 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    }

    void drawGradient(cairo_t* cr, const CAGradientLayer& g, CGRect b) {
        const auto& colors = g.colors();
        if (colors.empty()) return;
        const auto& locations = g.locations();
        cairo_pattern_t* pattern =
            cairo_pattern_create_linear(b.origin.x + g.startPoint().x * b.size.width, b.origin.y + g.startPoint().y * b.size.height,
                                        b.origin.x + g.endPoint().x * b.size.width, b.origin.y + g.endPoint().y * b.size.height);
        for (size_t i = 0; i < colors.size(); ++i) {
            const double at = locations.size() == colors.size() ? locations[i]
                              : colors.size() > 1              ? double(i) / double(colors.size() - 1)
                                                               : 0;
            cairo_pattern_add_color_stop_rgba(pattern, at, colors[i].red, colors[i].green, colors[i].blue, colors[i].alpha);
        }
        cairo_set_source(cr, pattern);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(pattern);
    }

    // What a view draws of its own (see ViewDrawing); an image at `imageAlpha`.
    void drawView(cairo_t* cr, const ViewDrawing& drawing, CGRect b, double imageAlpha = 1) {
        switch (drawing.kind) {
            case ViewDrawing::Kind::Text:
                drawText(cr, drawing.text, *drawing.font, drawing.color, drawing.textBox, drawing.alignment);
                break;
            case ViewDrawing::Kind::Image:
                if (drawing.tinted) drawTemplate(cr, drawing.image, drawing.imageRect, drawing.color, imageAlpha);
                else drawImage(cr, drawing.image, drawing.imageRect, imageAlpha);
                break;
            case ViewDrawing::Kind::Pattern:
                drawPattern(cr, drawing.image, drawing.imageRect, b, imageAlpha);
                break;
            case ViewDrawing::Kind::Symbol:
                drawSymbol(cr, drawing.text, drawing.color, b, drawing.fitted);
                break;
            case ViewDrawing::Kind::None:
                break;
        }
    }

    // The shadow of the layer's rounded bounds, blurred by its radius (a Gaussian of half the
    // radius, in pixels of the picture's scale).
    void drawShadow(cairo_t* cr, const CALayer& layer, CGRect b, double radius) {
        cairo_save(cr);
        cairo_translate(cr, layer.shadowOffset().width, layer.shadowOffset().height);
        setColor(cr, *layer.shadowColor(), layer.shadowOpacity());
        const double blur = std::min(layer.shadowRadius(), kMaxShadowBlur);
        const double pad = 1.5 * blur;  // three standard deviations
        const double pw = std::ceil((b.size.width + 2 * pad) * scale), ph = std::ceil((b.size.height + 2 * pad) * scale);
        if (blur <= 0 || pw * ph > kMaxPixels) {
            roundedRect(cr, b, radius);
            cairo_fill(cr);
            cairo_restore(cr);
            return;
        }
        char key[160];
        std::snprintf(key, sizeof key, "%.2f %.2f %.2f %.2f %.3f", b.size.width, b.size.height, radius, blur, scale);
        auto it = shadows.find(key);
        if (it == shadows.end()) {
            cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, int(pw), int(ph));
            cairo_t* m = cairo_create(mask);
            cairo_scale(m, scale, scale);
            roundedRect(m, {{pad, pad}, b.size}, radius);
            cairo_fill(m);
            cairo_destroy(m);
            boxBlur(mask, blur / 2 * scale, 1);
            it = shadows.emplace(key, CachedShadow{mask, paints}).first;
        }
        it->second.lastUsed = paints;
        cairo_translate(cr, b.origin.x - pad, b.origin.y - pad);
        cairo_matrix_t ctm;
        cairo_get_matrix(cr, &ctm);
        if (ctm.xy == 0 && ctm.yx == 0 && std::abs(ctm.xx - scale) < 1e-9 && std::abs(ctm.yy - scale) < 1e-9) {
            // Unturned and unscaled: the mask goes on whole pixels, which cairo copies without
            // filtering (the costly part of a frame otherwise).
            cairo_identity_matrix(cr);
            cairo_mask_surface(cr, it->second.mask, std::round(ctm.x0), std::round(ctm.y0));
        } else {
            cairo_scale(cr, 1 / scale, 1 / scale);
            cairo_mask_surface(cr, it->second.mask, 0, 0);
        }
        cairo_restore(cr);
    }

    // A replicator draws its sublayers once per instance, each copy moved by its instance
    // transform about the replicator's anchor point.
    void drawSublayers(cairo_t* cr, const CALayer& model, const CALayer& values, CGRect b) {
        const auto* replicator = dynamic_cast<const CAReplicatorLayer*>(&values);
        const long copies = replicator ? std::clamp(replicator->instanceCount(), 1L, kMaxInstances) : 1;
        const double cx = b.origin.x + values.anchorPoint().x * b.size.width;
        const double cy = b.origin.y + values.anchorPoint().y * b.size.height;
        for (long i = 0; i < copies; ++i) {
            cairo_save(cr);
            if (i > 0) {
                const CGAffineTransform t = CATransform3DGetAffineTransform(replicator->transformOfInstance(i));
                cairo_matrix_t m;
                cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
                cairo_translate(cr, cx, cy);
                cairo_transform(cr, &m);
                cairo_translate(cr, -cx, -cy);
            }
            for (const auto& sub : model.sublayers()) drawLayer(cr, *sub);
            cairo_restore(cr);
        }
    }

    // The tree drawn whole, as it is (unblurred, unshadowed), into a surface covering `area` of
    // the picture (device pixels); an A8 surface keeps its alpha.
    cairo_surface_t* renderTree(cairo_t* cr, const CALayer& model, const PixelRect& area, cairo_format_t format) {
        cairo_surface_t* rendering = cairo_image_surface_create(format, area.width, area.height);
        cairo_t* tree = cairo_create(rendering);
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        m.x0 -= area.x - originX;
        m.y0 -= area.y - originY;
        cairo_set_matrix(tree, &m);
        const auto damage = std::exchange(painted, std::vector<PixelRect>{area});
        const CALayer* outer = std::exchange(blurring, &model);
        const int outerX = std::exchange(originX, area.x), outerY = std::exchange(originY, area.y);
        drawLayer(tree, model);
        originX = outerX;
        originY = outerY;
        blurring = outer;
        painted = damage;
        cairo_destroy(tree);
        return rendering;
    }

    // Draws in device pixels of the picture from here on, cut to `extent`.
    void clipToPixels(cairo_t* cr, const PixelRect& extent) const {
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, extent.x - originX, extent.y - originY, extent.width, extent.height);
        cairo_clip(cr);
    }

    // The tree rendered into `area` and blurred by `sigma` (device pixels), kept in `cache` until
    // the tree, the area or the blur change.
    cairo_surface_t* blurredTree(std::map<const CALayer*, CachedBlur>& cache, cairo_t* cr, const CALayer& model,
                                 const PixelRect& area, double sigma, cairo_format_t format) {
        const uint64_t key = survey.treeKey(model);
        auto found = cache.find(&model);
        if (found != cache.end() &&
            (found->second.treeKey != key || !(found->second.area == area) || found->second.sigma != sigma)) {
            cairo_surface_destroy(found->second.rendering);
            cache.erase(found);
            found = cache.end();
        }
        if (found == cache.end()) {
            cairo_surface_t* rendering = renderTree(cr, model, area, format);
            if (sigma > 0) boxBlur(rendering, sigma, format == CAIRO_FORMAT_A8 ? 1 : 4);
            found = cache.emplace(&model, CachedBlur{key, area, sigma, rendering, paints}).first;
        }
        found->second.lastUsed = paints;
        return found->second.rendering;
    }

    // A tree's shadow: the alpha of its pixels, drawn into a surface of its extent and a margin as
    // wide as the blur and the offset reach, blurred by a Gaussian of the shadow radius, filled
    // with the shadow's colour and moved by its offset. The blurred alpha is kept until the tree
    // changes; colour and offset cost nothing to change.
    void drawTreeShadow(cairo_t* cr, const CALayer& model, const CALayer& layer, const PixelRect& extent) {
        const double sigma = std::min(layer.shadowRadius(), kMaxLayerBlur) * scale;
        double dx = layer.shadowOffset().width, dy = layer.shadowOffset().height;
        cairo_user_to_device_distance(cr, &dx, &dy);
        dx = std::round(dx);
        dy = std::round(dy);
        const int margin = int(std::ceil(3 * std::max(0.0, sigma) + std::max(std::abs(dx), std::abs(dy))));
        const PixelRect area{extent.x - margin, extent.y - margin, extent.width + 2 * margin, extent.height + 2 * margin};
        if (extent.empty() || double(area.width) * double(area.height) > kMaxPixels) return;
        cairo_surface_t* alpha = blurredTree(treeShadows, cr, model, area, sigma, CAIRO_FORMAT_A8);
        cairo_save(cr);
        clipToPixels(cr, extent);
        setColor(cr, *layer.shadowColor(), layer.shadowOpacity());
        cairo_mask_surface(cr, alpha, area.x - originX + dx, area.y - originY + dy);
        cairo_restore(cr);
    }

    // A blurred tree: drawn whole into a surface of its extent (device pixels) and a margin as
    // wide as the blur reaches, so that what the picture cuts off still spreads into it; blurred
    // there, and copied onto the picture wherever the frame paints.
    void drawBlurred(cairo_t* cr, const CALayer& model, double radius, const PixelRect& extent) {
        const double sigma = std::min(radius, kMaxLayerBlur) * scale;
        const int margin = int(std::ceil(3 * sigma));
        const PixelRect area{extent.x - margin, extent.y - margin, extent.width + 2 * margin, extent.height + 2 * margin};
        if (extent.empty() || double(area.width) * double(area.height) > kMaxPixels) return;
        cairo_surface_t* rendering = blurredTree(blurs, cr, model, area, sigma, CAIRO_FORMAT_ARGB32);
        cairo_save(cr);
        clipToPixels(cr, extent);
        cairo_set_source_surface(cr, rendering, area.x - originX, area.y - originY);
        cairo_paint(cr);
        cairo_restore(cr);
    }

    void drawLayer(cairo_t* cr, const CALayer& model) {
        const bool page = paintingOverPages && std::find(located.begin(), located.end(), &model) != located.end();
        if (page) pastPage = true;
        // A tree wholly outside the damage would be clipped away pixel by pixel; over pages, one
        // before the page may hold it.
        const PixelRect extent = survey.extent(model);
        const bool holdsPage = paintingOverPages && std::ranges::find(holdingPages, &model) != holdingPages.end();
        if ((!paintingOverPages || pastPage) && !holdsPage &&
            std::none_of(painted.begin(), painted.end(), [&](const PixelRect& r) { return r.intersects(extent); }))
            return;
        // The animated values the survey damaged by, not later ones: the frame paints what it
        // surveyed.
        const CALayer* surveyed = model.hasAnimations() ? survey.presented(model) : nullptr;
        auto presented = model.hasAnimations() && !surveyed ? model.presentationLayer() : nullptr;
        const CALayer& layer = surveyed ? *surveyed : presented ? *presented : model;
        if (layer.isHidden() || layer.opacity() <= 0) return;
        // Over the pages, a tree painted after them draws as it does in the picture, blur and
        // shadow included (a sheet's cards over a banner); one before them draws nothing there.
        const bool own = !paintingOverPages || pastPage;
        if (layer.blurRadius() > 0 && own && blurring != &model) {
            drawBlurred(cr, model, layer.blurRadius(), extent);
            return;
        }
        if (castsTreeShadow(layer) && own && blurring != &model) drawTreeShadow(cr, model, layer, extent);
        const CGRect b = layer.bounds();
        const CGPoint position = layer.position(), anchor = layer.anchorPoint();
        const CGAffineTransform t = layer.affineTransform();
        cairo_save(cr);
        cairo_translate(cr, position.x, position.y);
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &m);
        cairo_translate(cr, -anchor.x * b.size.width - b.origin.x, -anchor.y * b.size.height - b.origin.y);
        if (page) {
            // What was painted before this page (over an earlier one) lies under it; its pixels
            // are its engine's to draw, while the views added to it lie over them (a close button
            // in an ad's page).
            cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_fill(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            if (layer.masksToBounds()) {
                roundedRect(cr, b, layer.cornerRadius());
                cairo_clip(cr);
            }
            const bool faded = layer.opacity() < 1;
            if (faded) cairo_push_group(cr);
            drawSublayers(cr, model, layer, b);
            if (faded) {
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, layer.opacity());
            }
            cairo_restore(cr);
            return;
        }

        const bool shadowed = own && layer.shadowColor() && layer.shadowOpacity() > 0 && !layer.shadowFollowsTree();
        const auto& background = layer.backgroundColor();
        const bool filled = own && background && background->alpha > 0;
        const bool bordered = own && layer.borderWidth() > 0 && layer.borderColor().alpha > 0;
        const auto* gradient = own ? dynamic_cast<const CAGradientLayer*>(&layer) : nullptr;
        const auto* view = own ? dynamic_cast<const UIView*>(model.delegate().get()) : nullptr;
        if (view && view->layer().get() != &model) view = nullptr;
        const ViewDrawing content = view ? viewContent(*view, b) : ViewDrawing{};
        const ViewDrawing onTop = view ? buttonImage(*view, b) : ViewDrawing{};
        // A layer that draws one image and nothing else (a faded backdrop) paints it at its
        // opacity: a group would cost a surface and another pass over its pixels, for the same.
        const bool loneImage = !model.mask() && model.sublayers().empty() && !shadowed && !filled && !bordered &&
                               !gradient && onTop.kind == ViewDrawing::Kind::None &&
                               (layer.contents() ? content.kind == ViewDrawing::Kind::None
                                                 : content.kind == ViewDrawing::Kind::Image);
        const double imageAlpha = loneImage ? layer.opacity() : 1;
        const bool grouped = (layer.opacity() < 1 || model.mask()) && !loneImage;
        if (grouped) {
            // A group is a surface as large as the clip: cut it to what the tree draws.
            cairo_matrix_t matrix;
            cairo_get_matrix(cr, &matrix);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, extent.x - originX, extent.y - originY, extent.width, extent.height);
            cairo_clip(cr);
            cairo_set_matrix(cr, &matrix);
            cairo_push_group(cr);
        }
        const double radius = layer.cornerRadius();

        if (shadowed) drawShadow(cr, layer, b, radius);
        if (filled) {
            roundedRect(cr, b, radius);
            setColor(cr, *background);
            cairo_fill(cr);
        }
        // Masking to the bounds clips the layer's own contents as well as its sublayers; a layer
        // with neither (a visualiser's bar) skips the clip, which costs more than its fill.
        cairo_save(cr);
        if (layer.masksToBounds() &&
            (gradient || layer.contents() || content.kind != ViewDrawing::Kind::None || !model.sublayers().empty())) {
            roundedRect(cr, b, radius);
            cairo_clip(cr);
        }
        if (gradient) {
            roundedRect(cr, b, radius);
            drawGradient(cr, *gradient, b);
            cairo_new_path(cr);
        }
        if (const auto& contents = layer.contents(); contents && own) drawImage(cr, contents, b, imageAlpha);
        if (view) drawView(cr, content, b, imageAlpha);

        drawSublayers(cr, model, layer, b);
        cairo_restore(cr);
        if (view) drawView(cr, onTop, b);

        if (bordered) {
            const double w = layer.borderWidth();
            roundedRect(cr, {{b.origin.x + w / 2, b.origin.y + w / 2}, {b.size.width - w, b.size.height - w}},
                        std::max(0.0, radius - w / 2));
            setColor(cr, layer.borderColor());
            cairo_set_line_width(cr, w);
            cairo_stroke(cr);
        }

        if (grouped) {
            cairo_pattern_t* content = cairo_pop_group(cr);
            if (const auto& mask = model.mask()) {
                cairo_push_group(cr);
                // A mask is drawn whole, wherever the page lies.
                const bool overPages = std::exchange(paintingOverPages, false);
                drawLayer(cr, *mask);
                paintingOverPages = overPages;
                cairo_pattern_t* alpha = cairo_pop_group(cr);
                cairo_push_group(cr);
                cairo_set_source(cr, content);
                cairo_mask(cr, alpha);
                cairo_pattern_destroy(alpha);
                cairo_pattern_destroy(content);
                content = cairo_pop_group(cr);
            }
            cairo_set_source(cr, content);
            cairo_paint_with_alpha(cr, layer.opacity());
            cairo_pattern_destroy(content);
        }
        cairo_restore(cr);
    }
};

WindowCanvas::WindowCanvas() : state_(std::make_unique<State>()) {}
WindowCanvas::~WindowCanvas() = default;

bool WindowCanvas::paint(const UIWindow& window, double scale) {
    const CGRect bounds = window.bounds();
    const double width = std::ceil(bounds.size.width * scale - 1e-9), height = std::ceil(bounds.size.height * scale - 1e-9);
    if (!(scale > 0) || !(width >= 1 && height >= 1) || width * height > kMaxPixels) return false;
    State& state = *state_;
    if (!state.surface || cairo_image_surface_get_width(state.surface) != int(width) ||
        cairo_image_surface_get_height(state.surface) != int(height)) {
        if (state.surface) cairo_surface_destroy(state.surface);
        state.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
        state.survey.forget();
    }
    // The window is drawn at the origin of its own bounds, wherever its frame lies.
    const CALayer& root = *window.layer();
    auto presented = root.presentationLayer();
    const CALayer& values = presented ? *presented : root;
    const CGRect rootBounds = values.bounds();
    CGAffineTransform toDevice = CGAffineTransformMakeScale(scale, scale);
    toDevice = CGAffineTransformTranslate(toDevice, -bounds.origin.x, -bounds.origin.y);
    toDevice = CGAffineTransformTranslate(toDevice, values.anchorPoint().x * rootBounds.size.width + rootBounds.origin.x - values.position().x,
                                          values.anchorPoint().y * rootBounds.size.height + rootBounds.origin.y - values.position().y);
    state.survey.survey(root, toDevice, int(width), int(height), scale, state.located);

    // The damage as a region of whole pixels; a scattered one is painted as its extents.
    cairo_region_t* region = cairo_region_create();
    for (const PixelRect& r : coalesce(state.survey.damage(), scale)) {
        const cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
        cairo_region_union_rectangle(region, &rect);
    }
    if (cairo_region_num_rectangles(region) > kMaxDamageRects) {
        cairo_rectangle_int_t extents;
        cairo_region_get_extents(region, &extents);
        cairo_region_destroy(region);
        region = cairo_region_create_rectangle(&extents);
    }
    state.painted.clear();
    for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
        cairo_rectangle_int_t rect;
        cairo_region_get_rectangle(region, i, &rect);
        state.painted.push_back({rect.x, rect.y, rect.width, rect.height});
    }
    cairo_region_destroy(region);
    // What lies over a page may change where the picture does not (the page moved under it).
    state.overPagesPainted.clear();
    if (state.painted.empty() && state.survey.overLocated() == state.overPagesShape) return true;

    ++state.paints;
    state.scale = scale;
    const cairo_matrix_t m{toDevice.a, toDevice.b, toDevice.c, toDevice.d, toDevice.tx, toDevice.ty};
    if (!state.painted.empty()) {
        cairo_t* cr = cairo_create(state.surface);
        for (const PixelRect& r : state.painted) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr, 1, 1, 1);  // what shows where no view draws
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_matrix(cr, &m);
        state.drawLayer(cr, root);
        cairo_destroy(cr);
        cairo_surface_flush(state.surface);
    }
    paintOverPages(root, &m);
    state.sweep();
    return true;
}

namespace {
cairo_region_t* regionOf(const std::vector<PixelRect>& rects) {
    cairo_region_t* region = cairo_region_create();
    for (const PixelRect& r : rects) {
        const cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
        cairo_region_union_rectangle(region, &rect);
    }
    return region;
}

std::vector<PixelRect> rectsOf(const cairo_region_t* region) {
    std::vector<PixelRect> rects;
    for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        rects.push_back({r.x, r.y, r.width, r.height});
    }
    return rects;
}
}  // namespace

// Paints again what changed over the pages: the damage there, or all of it (and what was there
// before) when its place changed.
void WindowCanvas::paintOverPages(const CALayer& root, const void* toDevice) {
    State& state = *state_;
    const auto& shape = state.survey.overLocated();
    if (shape.empty()) {
        if (state.overPages) cairo_surface_destroy(state.overPages);
        state.overPages = nullptr;
        state.overPagesShape.clear();
        return;
    }
    const int width = cairo_image_surface_get_width(state.surface), height = cairo_image_surface_get_height(state.surface);
    const bool fresh = !state.overPages || cairo_image_surface_get_width(state.overPages) != width ||
                       cairo_image_surface_get_height(state.overPages) != height;
    if (fresh) {
        if (state.overPages) cairo_surface_destroy(state.overPages);
        state.overPages = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    const bool moved = fresh || shape != state.overPagesShape;
    cairo_region_t* where = regionOf(shape);
    cairo_region_t* changed = regionOf(moved ? state.overPagesShape : state.painted);
    if (moved) cairo_region_union(changed, where);
    else cairo_region_intersect(changed, where);
    state.overPagesShape = shape;
    state.overPagesPainted = rectsOf(changed);
    if (!state.overPagesPainted.empty()) {
        cairo_t* cr = cairo_create(state.overPages);
        for (const PixelRect& r : state.overPagesPainted) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (const PixelRect& r : rectsOf(where)) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        cairo_set_matrix(cr, static_cast<const cairo_matrix_t*>(toDevice));
        std::swap(state.painted, state.overPagesPainted);
        state.holdingPages.clear();
        for (const CALayer* page : state.located)
            for (const CALayer* layer = page; layer; layer = layer->superlayer().get()) state.holdingPages.push_back(layer);
        state.paintingOverPages = true;
        state.pastPage = false;
        state.drawLayer(cr, root);
        state.paintingOverPages = false;
        std::swap(state.painted, state.overPagesPainted);
        cairo_destroy(cr);
        cairo_surface_flush(state.overPages);
    }
    cairo_region_destroy(changed);
    cairo_region_destroy(where);
}

const std::vector<PixelRect>& WindowCanvas::damage() const { return state_->painted; }
void WindowCanvas::invalidate() { state_->survey.forget(); }

size_t WindowCanvas::pixelWidth() const {
    return state_->surface ? size_t(cairo_image_surface_get_width(state_->surface)) : 0;
}
size_t WindowCanvas::pixelHeight() const {
    return state_->surface ? size_t(cairo_image_surface_get_height(state_->surface)) : 0;
}
void* WindowCanvas::surface() const { return state_->surface; }

void WindowCanvas::setLocatedLayers(std::vector<const CALayer*> layers) { state_->located = std::move(layers); }
const std::vector<WindowCanvas::Placement>& WindowCanvas::placements() const { return state_->survey.placements(); }

const std::vector<PixelRect>& WindowCanvas::overPages() const { return state_->overPagesShape; }
const std::vector<PixelRect>& WindowCanvas::overPagesDamage() const { return state_->overPagesPainted; }
void* WindowCanvas::overPagesSurface() const { return state_->overPages; }

std::shared_ptr<const CGImage> WindowCanvas::snapshot() const { return pixelsOfSurface(state_->surface); }

}  // namespace platform
