/*
 * Creates timing functions and evaluates them, with curves and springs sharing one class. A
 * positive springResponse_ marks a spring and sends solve to springAt instead of the Bézier code;
 * the linear control points a spring also carries play no part there. The settling time is
 * measured once, on creation, and solve multiplies its fraction by it to get the seconds springAt
 * expects.
 */
#include "platform/ui/animation/CAMediaTimingFunction.h"

#include <cmath>

namespace platform {

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(const std::string& name) {
    if (name == kCAMediaTimingFunctionEaseIn) return functionWithControlPoints(0.42f, 0.f, 1.f, 1.f);
    if (name == kCAMediaTimingFunctionEaseOut) return functionWithControlPoints(0.f, 0.f, 0.58f, 1.f);
    if (name == kCAMediaTimingFunctionEaseInEaseOut) return functionWithControlPoints(0.42f, 0.f, 0.58f, 1.f);
    if (name == kCAMediaTimingFunctionDefault) return functionWithControlPoints(0.25f, 0.1f, 0.25f, 1.f);
    // The linear name has no test of its own and ends up here as well.
    return functionWithControlPoints(0.f, 0.f, 1.f, 1.f);
}

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::functionWithControlPoints(float c1x, float c1y,
                                                                                        float c2x, float c2y) {
    return std::make_shared<CAMediaTimingFunction>(c1x, c1y, c2x, c2y);
}

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::springWithResponse(double response,
                                                                                 double dampingFraction) {
    auto f = functionWithControlPoints(0.f, 0.f, 1.f, 1.f);
    // Unusable input, NaN included, returns the plain linear curve, not null; its settling
    // duration stays 0.
    if (!(response > 0) || !std::isfinite(response) || !(dampingFraction > 0) || !std::isfinite(dampingFraction))
        return f;
    // Both fields must be set before the loop below, as springAt reads them.
    f->springResponse_ = response;
    f->springDamping_ = dampingFraction;
    // The last moment, in steps of a millisecond, at which the spring is still 0.1 % or more
    // away from 1; a slow spring is cut at a minute.
    double last = 0;
    // The scan can't stop at the first value close to 1, since a spring with damping below 1
    // passes through 1 and swings away again. Each call therefore costs about 60,000 evaluations.
    for (double t = 0; t < 60; t += 0.001)
        if (std::fabs(1 - f->springAt(t)) >= 0.001) last = t;
    f->settling_ = last + 0.001;
    return f;
}

double CAMediaTimingFunction::springAt(double t) const {
    // Closed form of a damped oscillator, split by damping; each case starts at 0 with no speed.
    // With response 0.5 and damping 0.6, omega is about 12.57 and the damped frequency 0.8 of
    // that, about 10.05.
    const double omega = 2 * M_PI / springResponse_, zeta = springDamping_;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
    }
    // Needs its own formula: at exactly 1 the other two would divide by zero.
    if (zeta == 1) return 1 - std::exp(-omega * t) * (1 + omega * t);
    const double root = omega * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * omega + root, r2 = -zeta * omega - root;
    return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

CAMediaTimingFunction::CAMediaTimingFunction(float c1x, float c1y, float c2x, float c2y)
    : c1x_(c1x), c1y_(c1y), c2x_(c2x), c2y_(c2y) {}

void CAMediaTimingFunction::getControlPointAtIndex(size_t index, float values[2]) const {
    switch (index) {
        case 0: values[0] = 0; values[1] = 0; break;
        case 1: values[0] = c1x_; values[1] = c1y_; break;
        case 2: values[0] = c2x_; values[1] = c2y_; break;
        case 3: values[0] = 1; values[1] = 1; break;
        default: break;
    }
}

namespace {
// One coordinate of the curve at parameter t. The end points are fixed at 0 and 1, so the first
// term vanishes and the last is t cubed.
double bezier(double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}
double bezierSlope(double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}
}  // namespace

double CAMediaTimingFunction::solve(double x) const {
    if (x <= 0) return 0;
    // Also makes a spring end at exactly 1, where springAt would still be slightly off.
    if (x >= 1) return 1;
    if (isSpring()) return springAt(x * settling_);
    // Newton's method first; the curve's x is monotonic, so bisection always finishes the job.
    double t = x;
    // Finds the parameter t at which the curve's x equals the input, then reads y at that t. A
    // nearly flat slope ends the attempt, because dividing by it would throw t far away.
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(t, c1x_, c2x_) - x;
        if (std::fabs(err) < 1e-12) return bezier(t, c1y_, c2y_);
        const double slope = bezierSlope(t, c1x_, c2x_);
        if (std::fabs(slope) < 1e-9) break;
        t -= err / slope;
    }
    // Starts again from the full range, as Newton's steps may have left t outside 0 to 1.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 100; ++i) {
        const double v = bezier(t, c1x_, c2x_);
        if (std::fabs(v - x) < 1e-12) break;
        if (v < x) lo = t; else hi = t;
        t = (lo + hi) / 2;
    }
    return bezier(t, c1y_, c2y_);
}

bool CAMediaTimingFunction::operator==(const CAMediaTimingFunction& o) const {
    // settling_ is left out because it follows from the response and damping.
    return c1x_ == o.c1x_ && c1y_ == o.c1y_ && c2x_ == o.c2x_ && c2y_ == o.c2y_ &&
           springResponse_ == o.springResponse_ && springDamping_ == o.springDamping_;
}

}  // namespace platform
