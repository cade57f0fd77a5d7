#pragma once
// One timed performance sample announced as a notification: the sample starts now and, the
// interval later on the main queue, stops and is posted with the root event context as object
// and {"performance_metrics": its dictionary}. A sample stopped early (the application went to
// the background) is not announced. Call on the main thread.

#include <memory>
#include <string>

class GADPerformanceMetrics;

void GADCollectPerformanceSample(const std::shared_ptr<GADPerformanceMetrics>& sample, double interval,
                                 const std::string& notificationName);
