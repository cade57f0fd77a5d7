/*
 * Tracks a retry delay that grows by a factor up to a ceiling, together with the number of retries
 * made. The settings are read once, at construction.
 */
#include "ads/request/preload/GADExponentialBackoff.h"

#include <algorithm>

#include "ads/core/settings/GADSettings.h"

GADExponentialBackoff::GADExponentialBackoff() {
    const auto& settings = *GADSettings::sharedInstance();
    initialInterval_ = settings.doubleForKey("gads:preload_ad_default_refresh_interval:millis");
    multiplier_ = settings.doubleForKey("gads:preload_ad_backoff_multiplier");
    maxInterval_ = settings.doubleForKey("gads:preload_ad_default_refresh_max_interval:millis");
    maxNumberOfRetries_ = settings.integerForKey("gads:preload_ad_max_backoff:times");
    currentInterval_ = initialInterval_;
}

void GADExponentialBackoff::reset() {
    currentInterval_ = initialInterval_;
    numberOfRetries_ = 0;
}

void GADExponentialBackoff::increaseInterval() {
    // With 1000, factor 2 and ceiling 3000, the delays run 1000, 2000, 3000, 3000.
    currentInterval_ = std::min(currentInterval_ * multiplier_, maxInterval_);
    ++numberOfRetries_;
}

bool GADExponentialBackoff::shouldRetry() const {
    // A negative limit allows endless retries; 0 allows none.
    return maxNumberOfRetries_ < 0 || numberOfRetries_ < maxNumberOfRetries_;
}
