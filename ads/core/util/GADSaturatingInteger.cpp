#include "ads/core/util/GADSaturatingInteger.h"

#include <cmath>
#include <limits>

int64_t GADSaturatingInteger(double value) {
    if (std::isnan(value)) return 0;
    // The maximum rounds up to 2^63 as a double, hence >=.
    if (value >= static_cast<double>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}
