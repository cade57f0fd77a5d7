/*
 * Schedules a platform timer, first raising the interval of a repeating one when it is too short.
 */
#include "ads/core/dispatch/GADMainRunLoopTimer.h"

#include "ads/core/logging/GADLogger.h"

std::shared_ptr<platform::Timer> GADMainRunLoopTimer(bool repeats, std::function<void(platform::Timer&)> block,
                                                     double interval, double tolerance) {
    // The negated comparison also catches NaN, which a plain less-than test would let through.
    if (repeats && !(interval >= kGADMinimumRepeatingInterval)) {
        GADLogger::sharedInstance().logFeature(
            nullptr, nullptr, "<Zivire> Repeating timer interval %f is too short; using %f seconds.", interval,
            kGADMinimumRepeatingInterval);
        interval = kGADMinimumRepeatingInterval;
        // A raised interval gets at least a tenth of itself as tolerance, 0.001 for 0.01 seconds;
        // a larger one from the caller stays.
        if (tolerance < interval / 10) tolerance = interval / 10;
    }
    return platform::Timer::scheduled(interval, repeats, std::move(block), tolerance);
}
