/*
 * Reads the platform's monotonic clock as seconds or whole milliseconds and subtracts two such
 * millisecond stamps.
 */
#include "ads/core/dispatch/GADClockHelpers.h"

#include "platform/core/Clock.h"

double GADSecondsSinceBoot() { return platform::Clock::current().monotonic(); }

int64_t GADMillisecondsSinceBoot() { return static_cast<int64_t>(GADSecondsSinceBoot() * 1000.0); }

int64_t GADElapsedMilliseconds(int64_t startMilliseconds, int64_t endMilliseconds) {
    // Stamps 1500 and 1750 give 250; a start of 0 gives 0 rather than the whole end stamp.
    if (startMilliseconds < 1 || endMilliseconds < 1 || endMilliseconds < startMilliseconds) return 0;
    return endMilliseconds - startMilliseconds;
}
