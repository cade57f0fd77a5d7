#pragma once
// A bitmap: width x height pixels of 8-bit red, green, blue and alpha, rows top to bottom,
// colour not premultiplied by alpha (so that a picture's bytes survive a round trip through
// PNG). What images hold and what a layer shows as its contents. Immutable once made; safe to
// share between threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct CGPixel {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const CGPixel&) const = default;
};

class CGImage {
public:
    // Null when the sizes are not positive or `rgba` does not hold width x height x 4 bytes.
    static std::shared_ptr<const CGImage> make(size_t width, size_t height, std::vector<uint8_t> rgba);

    size_t width() const { return width_; }
    size_t height() const { return height_; }
    size_t bytesPerRow() const { return width_ * 4; }
    const std::vector<uint8_t>& rgba() const { return rgba_; }
    // The pixel at column x, row y (both inside the bitmap).
    CGPixel pixel(size_t x, size_t y) const;
    // Whether some pixel is not fully opaque.
    bool hasTransparency() const;

    CGImage(size_t width, size_t height, std::vector<uint8_t> rgba)
        : width_(width), height_(height), rgba_(std::move(rgba)) {}

private:
    size_t width_, height_;
    std::vector<uint8_t> rgba_;
};

}  // namespace platform
