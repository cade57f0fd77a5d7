/*
 * Wraps queue creation, hops to the main thread and delayed work over the platform's dispatch
 * queues. GADDispatchTimeFromInterval turns an interval into a point on the monotonic clock, and
 * GADDispatchAfter turns that point back into a delay at the moment it is called. An infinite
 * time, the answer to a broken interval, makes GADDispatchAfter drop the block.
 */
#include "ads/core/dispatch/GADDispatch.h"

#include <cmath>
#include <limits>

#include "ads/core/logging/GADEventLog.h"

namespace {

platform::QoS platformQoS(GADQualityOfService qos) {
    switch (qos) {
        case GADQualityOfService::UserInteractive: return platform::QoS::UserInteractive;
        case GADQualityOfService::UserInitiated: return platform::QoS::UserInitiated;
        case GADQualityOfService::Default: return platform::QoS::Default;
        case GADQualityOfService::Utility: return platform::QoS::Utility;
        case GADQualityOfService::Background: return platform::QoS::Background;
    }
    // Reached only by a value cast into the enum that matches none of its enumerators.
    return platform::QoS::Default;
}

}  // namespace

std::shared_ptr<platform::DispatchQueue> GADCreateDispatchQueue(const char* label, GADQueueAttribute attribute,
                                                                GADQualityOfService qos) {
    std::string name = label ? label : "";
    if (attribute == GADQueueAttribute::Concurrent) {
        return platform::DispatchQueue::makeConcurrent(std::move(name), platformQoS(qos));
    }
    return platform::DispatchQueue::makeSerial(std::move(name), platformQoS(qos));
}

void GADRunOnMainThread(std::function<void()> block) {
    if (!block) return;
    // On the main thread the block has run by the time this returns; from any other thread the
    // call does not wait for it.
    if (platform::DispatchQueue::isMainThread()) {
        block();
    } else {
        platform::DispatchQueue::main()->async(std::move(block));
    }
}

GADDispatchTime GADDispatchTimeFromInterval(double seconds) {
    // This test must come before the sign test: NaN is not less than 0 and would otherwise reach
    // the integer conversion below.
    if (!std::isfinite(seconds)) {
        GADLogErrorEventWithFormat(nullptr, "Interval must be finite. Interval %f", seconds);
        return GADDispatchTime{std::numeric_limits<platform::TimeInterval>::infinity()};
    }
    if (seconds < 0) {
        GADLogErrorEventWithFormat(nullptr, "Interval must be non-negative. Interval %f", seconds);
        return GADDispatchTime{0};
    }
    // The interval counts in whole nanoseconds, as the dispatch clock does.
    double nanoseconds = seconds * 1e9;
    // Casting a double outside the int64_t range is undefined, so intervals from about 9.2e9
    // seconds up are clamped. The cast drops fractions of a nanosecond.
    int64_t whole = nanoseconds >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(nanoseconds);
    return GADDispatchTime{platform::Clock::current().monotonic() + static_cast<double>(whole) / 1e9};
}

void GADDispatchAfter(GADDispatchTime when, const std::shared_ptr<platform::DispatchQueue>& queue,
                      std::function<void()> block) {
    if (!queue || !block) return;
    if (!std::isfinite(when.monotonic)) {
        GADLogErrorEventWithFormat(nullptr, "Dispatch time must be finite. Time %f", when.monotonic);
        return;
    }
    // Time that has passed since the dispatch time was made comes off the delay: made at 100 for 5
    // seconds and submitted at 102, the block waits 3 seconds.
    double delay = when.monotonic == 0 ? 0 : when.monotonic - platform::Clock::current().monotonic();
    if (delay <= 0) {
        queue->async(std::move(block));
    } else {
        queue->after(delay, std::move(block));
    }
}
