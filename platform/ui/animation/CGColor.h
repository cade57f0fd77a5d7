#pragma once
// A colour as layers hold it: red, green, blue and alpha in 0...1 (sRGB).

namespace platform {

struct CGColor {
    double red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const CGColor&) const = default;

    static constexpr CGColor black() { return {0, 0, 0, 1}; }
    static constexpr CGColor white() { return {1, 1, 1, 1}; }
    static constexpr CGColor clear() { return {0, 0, 0, 0}; }
};

}  // namespace platform
