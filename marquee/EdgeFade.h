#pragma once
// Which edges of MarqueeLabel are faded: an option set of `leading` (1) and `trailing` (2).
// The leading edge is where the text starts: the left edge for left, leftRight and continuous,
// the right edge for the other types.

#include <initializer_list>

struct EdgeFade {
    int rawValue = 0;

    constexpr EdgeFade() = default;
    constexpr explicit EdgeFade(int raw) : rawValue(raw) {}
    constexpr EdgeFade(std::initializer_list<EdgeFade> members) {
        for (EdgeFade m : members) rawValue |= m.rawValue;
    }

    static const EdgeFade leading;
    static const EdgeFade trailing;

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(EdgeFade other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr EdgeFade unionWith(EdgeFade other) const { return EdgeFade(rawValue | other.rawValue); }
    constexpr EdgeFade intersection(EdgeFade other) const { return EdgeFade(rawValue & other.rawValue); }
    constexpr EdgeFade subtracting(EdgeFade other) const { return EdgeFade(rawValue & ~other.rawValue); }
    constexpr void insert(EdgeFade other) { rawValue |= other.rawValue; }
    constexpr void remove(EdgeFade other) { rawValue &= ~other.rawValue; }

    constexpr bool operator==(const EdgeFade&) const = default;
};

inline constexpr EdgeFade EdgeFade::leading(1);
inline constexpr EdgeFade EdgeFade::trailing(2);
