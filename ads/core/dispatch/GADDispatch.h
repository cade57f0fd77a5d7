#pragma once
// Dispatch helpers: queue creation with a fixed quality of service, running on the main thread,
// and dispatch times on the platform clock.

#include <functional>
#include <memory>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

// Quality-of-service classes by their platform values.
enum class GADQualityOfService : int {
    UserInteractive = 33,
    UserInitiated = 25,
    Default = 21,
    Utility = 17,
    Background = 9,
};

enum class GADQueueAttribute { Serial, Concurrent };

// A new queue with that label and class (relative priority 0).
std::shared_ptr<platform::DispatchQueue> GADCreateDispatchQueue(const char* label, GADQueueAttribute attribute,
                                                                GADQualityOfService qos);

// Runs the block at once on the main thread, otherwise asynchronously on the main queue.
void GADRunOnMainThread(std::function<void()> block);

// A point on the monotonic clock (seconds); 0 stands for "now" and infinity for "never".
struct GADDispatchTime {
    platform::TimeInterval monotonic = 0;
};

// Now plus the interval. A negative interval reports "Interval must be non-negative. Interval %f"
// and gives "now" (0). An interval that is no finite number reports "Interval must be finite.
// Interval %f" and gives "never": running such work at once would turn a broken server value
// into a busy loop.
GADDispatchTime GADDispatchTimeFromInterval(double seconds);

// Submits the block to the queue once the dispatch time has come (at once for "now"). A time
// that is no finite number is refused: the error event "Dispatch time must be finite. Time %f"
// is reported and the block is dropped.
void GADDispatchAfter(GADDispatchTime when, const std::shared_ptr<platform::DispatchQueue>& queue,
                      std::function<void()> block);
