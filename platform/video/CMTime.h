#pragma once
// Media time as a rational number (value / timescale), as Core Media keeps it: a time is valid
// only with a positive time scale. Ranges are a start and a duration.

#include <cstdint>

namespace platform::video {

struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;

    bool isValid() const { return timescale > 0; }
    bool operator==(const CMTime&) const = default;
};

struct CMTimeRange {
    CMTime start;
    CMTime duration;
    bool operator==(const CMTimeRange&) const = default;
};

// The time scale the player uses for seeks and observers: nanoseconds.
inline constexpr int32_t kCMTimeNanosecondScale = 1'000'000'000;

inline constexpr CMTime kCMTimeInvalid{};
inline constexpr CMTime kCMTimeZero{0, 1};

CMTime CMTimeMake(int64_t value, int32_t timescale);
// Rounded to the nearest unit of `timescale`; invalid for a non-finite time or scale below 1.
CMTime CMTimeMakeWithSeconds(double seconds, int32_t timescale);
// NaN for an invalid time.
double CMTimeGetSeconds(CMTime time);
CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration);

}  // namespace platform::video
