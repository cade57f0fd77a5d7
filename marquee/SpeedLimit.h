#pragma once
// How fast MarqueeLabel moves its text: a rate in points per second, or the seconds that one
// movement across the away offset takes. Two speeds are equal when kind and payload are.

#include "platform/util/Geometry.h"

struct SpeedLimit {
    enum class Kind { rate, duration };

    static constexpr SpeedLimit rate(platform::CGFloat pointsPerSecond) { return {Kind::rate, pointsPerSecond}; }
    static constexpr SpeedLimit duration(platform::CGFloat seconds) { return {Kind::duration, seconds}; }

    Kind kind = Kind::duration;
    platform::CGFloat value = 7.0;

    bool operator==(const SpeedLimit&) const = default;
};
