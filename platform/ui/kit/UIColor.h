/*
 * A plain value type whose factories are constexpr, so colours can be compile-time constants.
 * Nothing clamps the components on the way in, and conversion to and from CGColor copies all four
 * unchanged.
 */
#pragma once
// Colours as values (red, green, blue, alpha in 0...1, sRGB). The system colours carry the
// platform's light-appearance values.

#include <string>

#include "platform/ui/animation/CGColor.h"

namespace platform {

struct UIColor {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static constexpr UIColor colorWithRGBA(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static constexpr UIColor colorWithWhite(double w, double a = 1) { return {w, w, w, a}; }
    static constexpr UIColor black() { return {0, 0, 0, 1}; }
    static constexpr UIColor white() { return {1, 1, 1, 1}; }
    static constexpr UIColor clear() { return {0, 0, 0, 0}; }
    static constexpr UIColor gray() { return {0.5, 0.5, 0.5, 1}; }
    // The trailing underscore avoids a clash with the data member red.
    static constexpr UIColor red_() { return {1, 0, 0, 1}; }
    // The .0 forces floating-point division; 122 / 255 in integers would be 0.
    static constexpr UIColor systemBlue() { return {0, 122 / 255.0, 1, 1}; }
    static constexpr UIColor systemGray() { return {142 / 255.0, 142 / 255.0, 147 / 255.0, 1}; }
    static constexpr UIColor systemBackground() { return white(); }
    static constexpr UIColor label() { return black(); }

    UIColor withAlphaComponent(double a) const { return {red, green, blue, a}; }
    CGColor cgColor() const { return {red, green, blue, alpha}; }
    static UIColor fromCGColor(const CGColor& c) { return {c.red, c.green, c.blue, c.alpha}; }
    // "#rrggbbaa"-style text for logs and the terminal screen.
    std::string description() const;

    // Compares the doubles exactly, so two colours with the same description() can still be
    // unequal.
    bool operator==(const UIColor&) const = default;
};

}  // namespace platform
