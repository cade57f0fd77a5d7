/*
 * Copies a cairo image surface into a tightly packed RGBA bitmap, dividing the alpha back out of
 * each colour.
 */
#include "platform/ui/window/SurfacePixels.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

std::shared_ptr<const CGImage> pixelsOfSurface(void* handle) {
    auto* surface = static_cast<cairo_surface_t*>(handle);
    if (!surface) return nullptr;
    cairo_surface_flush(surface);
    // RGB24 leaves the top byte of a pixel undefined, so alpha is taken as 255 there.
    const bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    const size_t w = size_t(cairo_image_surface_get_width(surface)), h = size_t(cairo_image_surface_get_height(surface));
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> rgba(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        // Rows are found by the stride, which may be wider than the pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * size_t(stride));
        for (size_t x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = opaque ? 255 : p >> 24;
            // Half of alpha is added to round to nearest: c 64 at alpha 128 gives 128. Alpha 0
            // gives 0 rather than a division by zero.
            auto straight = [a](uint32_t c) { return uint8_t(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
            uint8_t* out = &rgba[(y * w + x) * 4];
            out[0] = straight((p >> 16) & 0xff);
            out[1] = straight((p >> 8) & 0xff);
            out[2] = straight(p & 0xff);
            out[3] = uint8_t(a);
        }
    }
    return CGImage::make(w, h, std::move(rgba));
}

}  // namespace platform
