/*
 * Converts rectangles and sizes to dictionaries, reads sizes back, and compares geometry by whole
 * numbers so that small fractions do not count as a difference.
 */
#include "ads/core/util/GADGeometryHelpers.h"

#include <cmath>

platform::Value::Dictionary GADDictionaryFromRect(const platform::CGRect& rect) {
    return {{"x", platform::Value(rect.origin.x)},
            {"y", platform::Value(rect.origin.y)},
            {"width", platform::Value(rect.size.width)},
            {"height", platform::Value(rect.size.height)}};
}

platform::Value::Dictionary GADDictionaryFromSize(const platform::CGSize& size) {
    return {{"width", platform::Value(size.width)}, {"height", platform::Value(size.height)}};
}

platform::CGSize GADSizeFromDictionary(const platform::Value::Dictionary* dictionary) {
    if (!dictionary) return {};
    auto width = dictionary->find("width");
    auto height = dictionary->find("height");
    // One missing side discards the other as well, so a half-filled size never comes out.
    if (width == dictionary->end() || height == dictionary->end()) return {};
    return {width->second.doubleValue(), height->second.doubleValue()};
}

platform::CGRect GADRectFromValue(const std::optional<platform::CGRect>& value) { return value.value_or(platform::CGRect{}); }

double GADRoundHalfTowardZero(double value) {
    // std::round sends halves away from zero, so an exact half is moved back by one: -3.5 rounds
    // to -4, the distance is 0.5, and adding 1 gives -3. Other values lie closer than 0.5 and stay
    // as rounded.
    double rounded = std::round(value);
    if (std::fabs(value - rounded) >= 0.5) rounded += value > 0 ? -1.0 : 1.0;
    return rounded;
}

// Each side is rounded before comparing, so this is not a tolerance: 10 equals 10.5, but 10.5 and
// 10.6 differ because they round to 10 and 11.
bool GADSizeEqualToSizeRounded(const platform::CGSize& a, const platform::CGSize& b) {
    return GADRoundHalfTowardZero(a.width) == GADRoundHalfTowardZero(b.width) &&
           GADRoundHalfTowardZero(a.height) == GADRoundHalfTowardZero(b.height);
}

bool GADRectEqualToRectRounded(const platform::CGRect& a, const platform::CGRect& b) {
    return GADRoundHalfTowardZero(a.origin.x) == GADRoundHalfTowardZero(b.origin.x) &&
           GADRoundHalfTowardZero(a.origin.y) == GADRoundHalfTowardZero(b.origin.y) &&
           GADSizeEqualToSizeRounded(a.size, b.size);
}
