#pragma once
// A layer filled with a gradient between `colors` at `locations` (unit fractions; empty means
// evenly spaced), along the line from `startPoint` to `endPoint` in unit coordinates of the
// bounds. Used as a mask, its alpha decides how much of the masked layer shows.
// Animatable key paths: "colors", "locations", "startPoint", "endPoint".

#include "platform/ui/animation/CALayer.h"

namespace platform {

class CAGradientLayer : public CALayer {
public:
    static std::shared_ptr<CAGradientLayer> layer() { return std::make_shared<CAGradientLayer>(); }

    const std::vector<CGColor>& colors() const { return colors_; }
    void setColors(std::vector<CGColor> colors);
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> locations);
    CGPoint startPoint() const { return startPoint_; }
    void setStartPoint(CGPoint p);
    CGPoint endPoint() const { return endPoint_; }
    void setEndPoint(CGPoint p);

    // The colour at a unit fraction along the gradient line (clear without colours).
    CGColor colorAt(double fraction) const;

    CAValue valueForKeyPath(const std::string& keyPath) const override;
    void setValueForKeyPath(const std::string& keyPath, const CAValue& value) override;

protected:
    std::shared_ptr<CALayer> makeEmpty() const override { return std::make_shared<CAGradientLayer>(); }
    void copyValuesTo(CALayer& copy) const override;

private:
    std::vector<CGColor> colors_;
    std::vector<double> locations_;
    CGPoint startPoint_{0.5, 0};
    CGPoint endPoint_{0.5, 1};
};

}  // namespace platform
