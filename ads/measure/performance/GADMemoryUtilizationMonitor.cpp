/*
 * Reads the virtual size once at construction and again on each update, which replaces the latest
 * figure but can only raise the peak.
 */
#include "ads/measure/performance/GADMemoryUtilizationMonitor.h"

#include <algorithm>

#include "platform/system/ProcessMetrics.h"

namespace {

uint64_t virtualSize() {
    auto usage = platform::ProcessMetrics::memoryUsage();
    return usage ? usage->virtualBytes : 0;
}

}  // namespace

GADMemoryUtilizationMonitor::GADMemoryUtilizationMonitor() : initial_(virtualSize()), peak_(initial_), current_(initial_) {}

void GADMemoryUtilizationMonitor::update() {
    current_ = virtualSize();
    peak_ = std::max(peak_, current_);
}
