/*
 * Builds checked RGBA bitmaps and reads pixels and transparency straight from their byte array.
 */
#include "platform/ui/animation/CGImage.h"

namespace platform {

std::shared_ptr<const CGImage> CGImage::make(size_t width, size_t height, std::vector<uint8_t> rgba) {
    // Dividing first keeps width * height * 4 from overflowing; the product then rejects leftover
    // bytes, such as 9 for a 2 x 1 image.
    if (width == 0 || height == 0 || rgba.size() / 4 / width != height || rgba.size() != width * height * 4)
        return nullptr;
    return std::make_shared<const CGImage>(width, height, std::move(rgba));
}

CGPixel CGImage::pixel(size_t x, size_t y) const {
    const uint8_t* p = rgba_.data() + y * bytesPerRow() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool CGImage::hasTransparency() const {
    for (size_t i = 3; i < rgba_.size(); i += 4)
        if (rgba_[i] != 255) return true;
    return false;
}

}  // namespace platform
