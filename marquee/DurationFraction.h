#pragma once
// Inverts a timing function: the elapsed fraction of an animation at which its curve reaches a
// given progress. MarqueeLabel uses it to start the edge fade of the continuous types at the
// moment the text has moved by its own width.

#include "platform/ui/animation/CAMediaTimingFunction.h"

// Newton's method on the curve's y from t = positionFraction, at most 15 iterations, stopping
// once y is within 1 / (100 x duration) of the target (a hundredth of a second over the
// animation); a duration that is not positive solves to 1e-6 instead. When no iteration gets
// there, "MarqueeLabel: Failed to find t for Y input!" is written to standard output and the
// last parameter tried is used. The answer is the curve's x at that parameter.
double durationFractionForPositionFraction(const platform::CAMediaTimingFunction& function,
                                           double positionFraction, double duration);
