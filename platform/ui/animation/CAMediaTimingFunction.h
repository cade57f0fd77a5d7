#pragma once
// A timing function: a cubic Bézier curve from (0, 0) to (1, 1) with two control points, which
// maps the elapsed fraction of an animation (x) to the fraction of its change (y).
//
// The named functions use the platform's control points:
//   linear (0, 0) (1, 1); easeIn (0.42, 0) (1, 1); easeOut (0, 0) (0.58, 1);
//   easeInEaseOut (0.42, 0) (0.58, 1); default (0.25, 0.1) (0.25, 1).
// Control points are stored in single precision, as the platform stores them.
//
// A spring function (springWithResponse) is the motion of a mass on a spring released at rest
// at 0 towards 1: it may overshoot 1 and swing back. Its x is the fraction of its settling
// duration, which the animation that uses it must last.

#include <memory>
#include <string>

namespace platform {

inline constexpr const char* kCAMediaTimingFunctionLinear = "linear";
inline constexpr const char* kCAMediaTimingFunctionEaseIn = "easeIn";
inline constexpr const char* kCAMediaTimingFunctionEaseOut = "easeOut";
inline constexpr const char* kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr const char* kCAMediaTimingFunctionDefault = "default";

class CAMediaTimingFunction {
public:
    // An unknown name gives the linear function.
    static std::shared_ptr<CAMediaTimingFunction> functionWithName(const std::string& name);
    static std::shared_ptr<CAMediaTimingFunction> functionWithControlPoints(float c1x, float c1y, float c2x,
                                                                            float c2y);

    // `response`: seconds of one swing of the undamped spring (its period); `dampingFraction`:
    // 1 comes to rest without overshooting, less swings past 1 and back.
    static std::shared_ptr<CAMediaTimingFunction> springWithResponse(double response, double dampingFraction);

    CAMediaTimingFunction(float c1x, float c1y, float c2x, float c2y);

    bool isSpring() const { return springResponse_ > 0; }
    // Seconds a spring takes until it stays within 0.1 % of the way of 1; 0 for a curve.
    double settlingDuration() const { return settling_; }

    // Index 0 is (0, 0), 1 and 2 the control points, 3 is (1, 1); other indices leave `values`.
    void getControlPointAtIndex(size_t index, float values[2]) const;

    // y for the elapsed fraction x (clamped to 0...1).
    double solve(double x) const;

    bool operator==(const CAMediaTimingFunction& other) const;

private:
    // The spring's progress `seconds` after its release.
    double springAt(double seconds) const;

    float c1x_, c1y_, c2x_, c2y_;
    double springResponse_ = 0, springDamping_ = 0, settling_ = 0;
};

}  // namespace platform
