#pragma once
// The value of an animatable layer property, as animations carry them (fromValue, toValue,
// keyframe values) and as CALayer::valueForKeyPath returns them.
//
// Interpolation is component-wise and linear; values of different kinds, or colour and number
// lists of different lengths, do not interpolate: the result switches from `a` to `b` at the
// midpoint, as a discrete property would.

#include <variant>
#include <vector>

#include "platform/ui/animation/CATransform3D.h"
#include "platform/ui/animation/CGColor.h"
#include "platform/util/Geometry.h"

namespace platform {

using CAValue = std::variant<std::monostate, double, CGPoint, CGSize, CGRect, CATransform3D, CGColor,
                             std::vector<CGColor>, std::vector<double>>;

CAValue CAValueInterpolate(const CAValue& a, const CAValue& b, double fraction);
// a + b for the kinds that add (numbers, points, sizes, rects, number lists); otherwise b.
CAValue CAValueAdd(const CAValue& a, const CAValue& b);

}  // namespace platform
