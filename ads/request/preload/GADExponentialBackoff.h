#pragma once
// The delay before the next retry of a failed preload: it starts at the initial interval and
// grows by the multiplier up to the maximum. The two interval settings are read as seconds,
// although their keys end in ":millis"; their defaults (1 and 60) are meant as seconds.
// Read from settings once, at creation. Not thread-safe: its owner's queue guards it.

#include <cstdint>

class GADExponentialBackoff {
public:
    GADExponentialBackoff();

    void reset();
    double delayInSeconds() const { return currentInterval_; }
    void increaseInterval();
    // A negative maximum means no limit.
    bool shouldRetry() const;

private:
    double initialInterval_;
    double multiplier_;
    double maxInterval_;
    int64_t numberOfRetries_ = 0;
    int64_t maxNumberOfRetries_;
    double currentInterval_;
};
