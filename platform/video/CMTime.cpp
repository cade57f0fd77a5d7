/*
 * Converts between seconds and rational media times, turning what it cannot represent into the
 * invalid time on the way in and into NaN on the way out.
 */
#include "platform/video/CMTime.h"

#include <cmath>
#include <limits>

namespace platform::video {

CMTime CMTimeMake(int64_t value, int32_t timescale) { return timescale > 0 ? CMTime{value, timescale} : kCMTimeInvalid; }

CMTime CMTimeMakeWithSeconds(double seconds, int32_t timescale) {
    if (timescale < 1 || !std::isfinite(seconds)) return kCMTimeInvalid;
    // 2.5 s at scale 600 gives 1500 units; 0.01 s at scale 30 gives 0.3, rounded to 0.
    const double units = std::round(seconds * timescale);
    // Out of range of the value: no time that a player could reach.
    if (std::fabs(units) >= 9.2e18) return kCMTimeInvalid;
    return {static_cast<int64_t>(units), timescale};
}

double CMTimeGetSeconds(CMTime time) {
    if (!time.isValid()) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(time.value) / time.timescale;
}

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) { return {start, duration}; }

}  // namespace platform::video
