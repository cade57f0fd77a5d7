/*
 * Checks a solver that inverts a timing curve: given the share of the distance covered, it returns
 * the share of the time elapsed. Results are compared with a bisection written here, with
 * tabulated numbers and, through the curve's own forward solve, with the position asked for. The
 * duration argument sets how finely the solver works, so the comparisons at 1e-6 and tighter pass
 * a huge one, except at the ends of a curve. The last test covers a curve on which the solver
 * gives up, where its printed message is part of what is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "marquee/DurationFraction.h"

namespace marquee_testing {
namespace {

using platform::CAMediaTimingFunction;

// The elapsed fraction at which the curve reaches `y`, found by bisection on the parameter
// (the curves here rise monotonically), as an independent reference.
double referenceFraction(const CAMediaTimingFunction& f, double y) {
    // Indexed as [control point][axis]: axis 0 is elapsed time, axis 1 is progress.
    float p[4][2];
    for (size_t i = 0; i < 4; ++i) f.getControlPointAtIndex(i, p[i]);
    auto bezier = [&](int axis, double t) {
        const double u = 1 - t;
        return u * u * u * p[0][axis] + 3 * u * u * t * p[1][axis] + 3 * u * t * t * p[2][axis] + t * t * t * p[3][axis];
    };
    double lo = 0, hi = 1;
    // 200 halvings are far more than a double can resolve, so the bracket shrinks to rounding
    // error and needs no tolerance of its own.
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(1, mid) < y ? lo : hi) = mid;
    }
    // The search ran on the progress axis; the answer is the time axis at the same parameter.
    return bezier(0, (lo + hi) / 2);
}

TEST(DurationFraction, MatchesReferenceValuesWhenSolvedFinely) {
    const char* names[] = {platform::kCAMediaTimingFunctionLinear, platform::kCAMediaTimingFunctionEaseIn,
                           platform::kCAMediaTimingFunctionEaseOut, platform::kCAMediaTimingFunctionEaseInEaseOut};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto f = CAMediaTimingFunction::functionWithName(name);
        for (double y : {0.05, 0.25, 0.5, 0.75, 0.95}) {
            // A very long animation asks for a tolerance far below 1e-6.
            EXPECT_NEAR(durationFractionForPositionFraction(*f, y, 1e6), referenceFraction(*f, y), 1e-6) << "y=" << y;
        }
    }
}

TEST(DurationFraction, MatchesTabulatedReferenceValues) {
    // x where the curve's y reaches the target, for the named curves' single-precision control
    // points, computed independently to 40 digits and rounded to 12.
    struct Case {
        const char* name;
        double y, x;
    };
    const std::vector<Case> cases = {
        {platform::kCAMediaTimingFunctionEaseIn, 0.05, 0.177500028415},
        {platform::kCAMediaTimingFunctionEaseIn, 0.25, 0.436604817791},
        {platform::kCAMediaTimingFunctionEaseIn, 0.5, 0.657499995083},
        {platform::kCAMediaTimingFunctionEaseIn, 0.9, 0.93884725952},
        {platform::kCAMediaTimingFunctionEaseOut, 0.1, 0.0611527377233},
        {platform::kCAMediaTimingFunctionEaseOut, 0.5, 0.342499993742},
        {platform::kCAMediaTimingFunctionEaseOut, 0.75, 0.563395168968},
        {platform::kCAMediaTimingFunctionEaseOut, 0.95, 0.822499962538},
        {platform::kCAMediaTimingFunctionEaseInEaseOut, 0.05, 0.157541451562},
        {platform::kCAMediaTimingFunctionEaseInEaseOut, 0.25, 0.346203286721},
        {platform::kCAMediaTimingFunctionEaseInEaseOut, 0.5, 0.499999988824},
        {platform::kCAMediaTimingFunctionEaseInEaseOut, 0.9, 0.779291859317},
        {platform::kCAMediaTimingFunctionDefault, 0.1, 0.103336697254},
        {platform::kCAMediaTimingFunctionDefault, 0.5, 0.293300668226},
        {platform::kCAMediaTimingFunctionDefault, 0.75, 0.451805020063},
        {platform::kCAMediaTimingFunctionDefault, 0.95, 0.721939097858},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " y=" + std::to_string(c.y));
        auto f = CAMediaTimingFunction::functionWithName(c.name);
        // A long animation asks for a tolerance well below the 1e-6 compared here.
        ::testing::internal::CaptureStdout();
        const double x = durationFractionForPositionFraction(*f, c.y, 1e6);
        // Reading the capture also ends it. Googletest allows one stdout capture at a time, so
        // this has to happen before the next row starts another.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "solved without the failure line";
        EXPECT_NEAR(x, c.x, 1e-6);
    }
}

TEST(DurationFraction, KnownValues) {
    struct Case {
        const char* name;
        double y, duration, expected;
    };
    // Linear is its own inverse; ease-in-ease-out is symmetric about the middle.
    const std::vector<Case> cases = {
        {platform::kCAMediaTimingFunctionLinear, 0.3, 1e6, 0.3},
        {platform::kCAMediaTimingFunctionLinear, 0.0, 8, 0.0},
        {platform::kCAMediaTimingFunctionEaseInEaseOut, 0.5, 1e6, 0.5},
        {platform::kCAMediaTimingFunctionEaseIn, 1.0, 8, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = CAMediaTimingFunction::functionWithName(c.name);
        // The rows at 0 and 1 run at 8 s, where a hundredth of a second would allow an error of
        // 0.00125, yet they must still meet 1e-7: the ends map onto themselves. The middle of
        // ease-in-ease-out lies at 0.499999988824, about 1.1e-8 below 0.5, which this margin
        // admits.
        EXPECT_NEAR(durationFractionForPositionFraction(*f, c.y, c.duration), c.expected, 1e-7);
    }
}

TEST(DurationFraction, StopsWithinAHundredthOfASecondOfTheAnimation) {
    auto f = CAMediaTimingFunction::functionWithName(platform::kCAMediaTimingFunctionEaseIn);
    for (double duration : {0.5, 8.0, 60.0}) {
        SCOPED_TRACE(duration);
        const double x = durationFractionForPositionFraction(*f, 0.4, duration);
        // The error is measured in position, by running the curve forwards from x. The bound
        // tightens as the animation lengthens: 0.02 at 0.5 s, 0.00125 at 8 s and about 0.00017 at
        // 60 s.
        EXPECT_NEAR(f->solve(x), 0.4, 1.0 / (100 * duration));
    }
}

TEST(DurationFraction, NoDurationSolvesPrecisely) {
    auto f = CAMediaTimingFunction::functionWithName(platform::kCAMediaTimingFunctionEaseInEaseOut);
    // A bound of 1 / (100 * duration) would be infinite at 0 and negative at -1, so neither can
    // serve as a tolerance.
    for (double duration : {0.0, -1.0}) {
        SCOPED_TRACE(duration);
        EXPECT_NEAR(durationFractionForPositionFraction(*f, 0.3, duration), referenceFraction(*f, 0.3), 1e-5);
    }
}

TEST(DurationFraction, ACurveNewtonCannotInvertIsReportedAndTheLastTryUsed) {
    // y = t^3 near 0: Newton from t = y overshoots far and crawls back.
    auto f = CAMediaTimingFunction::functionWithControlPoints(0.3f, 0.0f, 0.7f, 0.0f);
    ::testing::internal::CaptureStdout();
    // The root is t = 0.1. A Newton step from t = 0.001 adds about 0.001 / (3 * 0.001^2), landing
    // near 333, and each later step takes off only about a third.
    const double x = durationFractionForPositionFraction(*f, 0.001, 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "MarqueeLabel: Failed to find t for Y input!\n");
    // The value is merely the last attempt, so its accuracy is not checked, only that it is a
    // usable number.
    EXPECT_TRUE(std::isfinite(x));
}

}  // namespace
}  // namespace marquee_testing
