#pragma once
// The scroll styles of MarqueeLabel, in their fixed order (raw values 0 to 5).
//
// left and leftRight start from left-aligned text and move it leftwards (leftRight moves back
// again); right and rightLeft are their mirror images; continuous moves the text leftwards
// endlessly with copies following at a gap, continuousReverse rightwards.

#include <array>

enum class MarqueeType { left = 0, leftRight = 1, right = 2, rightLeft = 3, continuous = 4, continuousReverse = 5 };

inline constexpr std::array<MarqueeType, 6> kAllMarqueeTypes = {
    MarqueeType::left,       MarqueeType::leftRight,  MarqueeType::right,
    MarqueeType::rightLeft,  MarqueeType::continuous, MarqueeType::continuousReverse,
};

// The types whose text starts at the left edge (their leading edge is the left one).
constexpr bool marqueeTypeStartsLeft(MarqueeType type) {
    return type == MarqueeType::left || type == MarqueeType::leftRight || type == MarqueeType::continuous;
}

constexpr bool marqueeTypeIsContinuous(MarqueeType type) {
    return type == MarqueeType::continuous || type == MarqueeType::continuousReverse;
}
