/*
 * Loads the timing function's four control points into a cubic Bezier, searches for the parameter
 * t whose y equals positionFraction, and returns x at that t. Time and progress share the one
 * parameter, so the search runs on y and the answer comes from x.
 */
#include "marquee/DurationFraction.h"

#include <cmath>
#include <cstdio>

namespace {

struct Bezier {
    double x[4];
    double y[4];

    static double at(const double p[4], double t) {
        const double u = 1 - t;
        return u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
    }
    // Derivative of the y polynomial with respect to t, which Newton's method divides the error
    // by.
    double slopeY(double t) const {
        const double u = 1 - t;
        return 3 * u * u * (y[1] - y[0]) + 6 * u * t * (y[2] - y[1]) + 3 * t * t * (y[3] - y[2]);
    }
};

}  // namespace

double durationFractionForPositionFraction(const platform::CAMediaTimingFunction& function,
                                           double positionFraction, double duration) {
    Bezier curve{};
    for (size_t i = 0; i < 4; ++i) {
        float point[2] = {0, 0};
        function.getControlPointAtIndex(i, point);
        curve.x[i] = point[0];
        curve.y[i] = point[1];
    }
    // A zero or negative duration would make the tolerance infinite (or negative) and accept
    // any parameter; solve precisely instead.
    const double tolerance = (duration > 0 && std::isfinite(duration)) ? 1.0 / (100.0 * duration) : 1e-6;

    double t = positionFraction;
    bool found = false;
    for (int iteration = 0; iteration < 15; ++iteration) {
        const double error = Bezier::at(curve.y, t) - positionFraction;
        if (std::fabs(error) < tolerance) {
            found = true;
            break;
        }
        const double slope = curve.slopeY(t);
        // On a nearly flat curve error / slope would throw t far away, so the search ends with
        // found still false.
        if (std::fabs(slope) < 1e-6) break;
        t -= error / slope;
    }
    if (!found) {
        std::fputs("MarqueeLabel: Failed to find t for Y input!\n", stdout);
        std::fflush(stdout);
    }
    return Bezier::at(curve.x, t);
}
