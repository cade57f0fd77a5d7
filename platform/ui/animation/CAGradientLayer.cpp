/*
 * Holds the colours, locations and end points of a gradient and works out the colour at a fraction
 * of its line. The setters report through didChange(), and the key path methods handle the four
 * gradient properties before falling back to CALayer, which lets animations reach them by name.
 */
#include "platform/ui/animation/CAGradientLayer.h"

#include <algorithm>

namespace platform {

void CAGradientLayer::setColors(std::vector<CGColor> colors) {
    colors_ = std::move(colors);
    didChange();
}
void CAGradientLayer::setLocations(std::vector<double> locations) {
    locations_ = std::move(locations);
    didChange();
}
void CAGradientLayer::setStartPoint(CGPoint p) {
    startPoint_ = p;
    didChange();
}
void CAGradientLayer::setEndPoint(CGPoint p) {
    endPoint_ = p;
    didChange();
}

CGColor CAGradientLayer::colorAt(double f) const {
    const size_t n = colors_.size();
    if (n == 0) return CGColor::clear();
    if (n == 1) return colors_[0];
    std::vector<double> locs = locations_;
    // Locations that differ in number from the colours give way to even spacing: three colours get
    // 0, 0.5 and 1. The return for one colour above keeps n - 1 from being zero here.
    if (locs.size() != n) {
        locs.resize(n);
        for (size_t i = 0; i < n; ++i) locs[i] = double(i) / double(n - 1);
    }
    if (f <= locs.front()) return colors_.front();
    if (f >= locs.back()) return colors_.back();
    for (size_t i = 0; i + 1 < n; ++i) {
        if (f >= locs[i] && f <= locs[i + 1]) {
            const double span = locs[i + 1] - locs[i];
            // Between locations 0 and 0.5, f = 0.125 gives t = 0.25. A zero span yields t = 1
            // instead of a division by zero.
            const double t = span > 0 ? (f - locs[i]) / span : 1;
            return std::get<CGColor>(CAValueInterpolate(colors_[i], colors_[i + 1], t));
        }
    }
    return colors_.back();
}

CAValue CAGradientLayer::valueForKeyPath(const std::string& k) const {
    if (k == "colors") return colors_;
    if (k == "locations") return locations_;
    if (k == "startPoint") return startPoint_;
    if (k == "endPoint") return endPoint_;
    return CALayer::valueForKeyPath(k);
}

void CAGradientLayer::setValueForKeyPath(const std::string& k, const CAValue& v) {
    if (k == "colors") {
        if (auto* c = std::get_if<std::vector<CGColor>>(&v)) setColors(*c);
    } else if (k == "locations") {
        if (auto* l = std::get_if<std::vector<double>>(&v)) setLocations(*l);
    } else if (k == "startPoint") {
        if (auto* p = std::get_if<CGPoint>(&v)) setStartPoint(*p);
    } else if (k == "endPoint") {
        if (auto* p = std::get_if<CGPoint>(&v)) setEndPoint(*p);
    } else {
        CALayer::setValueForKeyPath(k, v);
    }
}

void CAGradientLayer::copyValuesTo(CALayer& copy) const {
    CALayer::copyValuesTo(copy);
    // The cast relies on `copy` having been made by makeEmpty() of this class. Fields are assigned
    // directly, so copying reports no change.
    auto& g = static_cast<CAGradientLayer&>(copy);
    g.colors_ = colors_;
    g.locations_ = locations_;
    g.startPoint_ = startPoint_;
    g.endPoint_ = endPoint_;
}

}  // namespace platform
