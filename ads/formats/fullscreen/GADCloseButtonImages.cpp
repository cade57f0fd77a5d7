// The close images: a cross in a disc, drawn once per colour into pixels at scale 2.
#include <cmath>
#include <map>
#include <mutex>

#include "ads/formats/fullscreen/GADCloseButton.h"
#include "platform/ui/animation/CGImage.h"
#include "platform/ui/kit/UIImage.h"

namespace {

struct Artwork {
    size_t pixels;
    uint8_t disc[4];
    uint8_t cross[4];
};

Artwork artworkForColor(long color) {
    switch (color) {
        case 1: return {48, {255, 255, 255, 230}, {0, 0, 0, 255}};
        case 2: return {48, {0, 0, 0, 0}, {255, 255, 255, 255}};
        case 3: return {48, {0, 0, 0, 150}, {255, 255, 255, 255}};
        default: return {50, {0, 0, 0, 0}, {0, 0, 0, 255}};
    }
}

std::shared_ptr<platform::UIImage> draw(const Artwork& art) {
    const size_t n = art.pixels;
    std::vector<uint8_t> rgba(n * n * 4, 0);
    // Pixel indices run from 0 to n - 1, so the middle lies at (n - 1) / 2, which is 23.5 for 48
    // pixels and keeps the cross symmetrical. The arm is then 10.56 pixels and the stroke 3.
    const double centre = (n - 1) / 2.0;
    const double radius = n / 2.0;
    const double arm = n * 0.22;
    const double stroke = n / 16.0;
    for (size_t y = 0; y < n; ++y) {
        for (size_t x = 0; x < n; ++x) {
            const double dx = x - centre, dy = y - centre;
            const uint8_t* colour = nullptr;
            // On the cross means close to one of the two diagonals and inside the square that ends
            // the arms. For 48 pixels, dx = 5.5 and dy = 3.5 differ by 2 and are on it; dx = 11.5
            // is past the arm.
            const bool onCross = std::abs(dx) <= arm && std::abs(dy) <= arm &&
                                 (std::abs(dx - dy) <= stroke || std::abs(dx + dy) <= stroke);
            if (onCross) {
                colour = art.cross;
            } else if (dx * dx + dy * dy <= radius * radius) {
                colour = art.disc;
            }
            // Pixels outside both shapes, such as the corners, keep the zero fill and stay
            // transparent.
            if (colour) std::copy(colour, colour + 4, rgba.begin() + (y * n + x) * 4);
        }
    }
    return platform::UIImage::imageWithCGImage(platform::CGImage::make(n, n, std::move(rgba)), 2);
}

}  // namespace

std::shared_ptr<platform::UIImage> GADCloseButtonImageForColor(long color) {
    static std::mutex lock;
    static std::map<long, std::shared_ptr<platform::UIImage>> images;
    // Other colours share key 0, so the map holds at most four images.
    const long key = color >= 1 && color <= 3 ? color : 0;
    std::lock_guard guard(lock);
    auto& image = images[key];
    // Drawn with the lock held, so two threads asking for the same colour cannot both draw it.
    if (!image) image = draw(artworkForColor(key));
    return image;
}
