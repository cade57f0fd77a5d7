#pragma once
// A launch image whose turn shows (the bundle's is round): 180 x 180 points at 2x, clear but for
// a red hand 8 points thick from its middle to its right edge. What the window draws of it tells
// the image's scale (how far the hand reaches: 90 points at scale 1) and its angle (where the
// hand points: 0 degrees to the right, 90 down, as the screen turns clockwise).

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/ui/animation/CGImage.h"
#include "platform/ui/kit/UIImage.h"

namespace apptest {

inline std::vector<uint8_t> turningLaunchImagePNG() {
    constexpr size_t side = 360;
    std::vector<uint8_t> rgba(side * side * 4, 0);
    for (size_t y = 172; y < 188; ++y)
        for (size_t x = 180; x < side; ++x) {
            uint8_t* p = &rgba[(y * side + x) * 4];
            p[0] = 255;
            p[3] = 255;
        }
    auto image = platform::UIImage::imageWithCGImage(platform::CGImage::make(side, side, std::move(rgba)), 2);
    return image ? image->pngData().value_or(std::vector<uint8_t>{}) : std::vector<uint8_t>{};
}

// The hand as drawn around `centre` (points) in a picture painted at `scale` pixels per point:
// how far its pixels reach and which way their middle lies. A pixel of the hand is redder than
// green and blue by `margin`: 40 takes those a full-coloured hand covers by a third or more; a
// faded hand needs less.
struct DrawnHand {
    int pixels = 0;
    double reach = 0;    // points from the centre
    double degrees = 0;  // 0 to 360, clockwise on the screen from the right
};

inline DrawnHand drawnHand(const platform::CGImage& picture, double scale, double centreX, double centreY,
                           int margin = 40) {
    DrawnHand hand;
    double sumX = 0, sumY = 0;
    const double radius = 130 * scale;
    const double cx = centreX * scale, cy = centreY * scale;
    for (double py = std::max(0.0, cy - radius); py < std::min(double(picture.height()), cy + radius); ++py)
        for (double px = std::max(0.0, cx - radius); px < std::min(double(picture.width()), cx + radius); ++px) {
            const platform::CGPixel p = picture.pixel(size_t(px), size_t(py));
            if (p.red - p.green < margin || p.red - p.blue < margin) continue;
            const double dx = px + 0.5 - cx, dy = py + 0.5 - cy;
            ++hand.pixels;
            sumX += dx;
            sumY += dy;
            hand.reach = std::max(hand.reach, std::hypot(dx, dy) / scale);
        }
    if (hand.pixels > 0) {
        hand.degrees = std::atan2(sumY, sumX) * 180 / std::numbers::pi;
        if (hand.degrees < 0) hand.degrees += 360;
    }
    return hand;
}

// The smaller difference between two angles, in degrees.
inline double angleBetween(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360 - d);
}

}  // namespace apptest
