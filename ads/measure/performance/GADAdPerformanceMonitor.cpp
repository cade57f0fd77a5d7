/*
 * Builds the monitor by reading both settings, then takes the memory before it stalls, so the
 * block is already held during the sleep. Each limit is checked on its own: a refused block still
 * lets the stall run, and a refused stall still returns a monitor.
 */
#include "ads/measure/performance/GADAdPerformanceMonitor.h"

#include <chrono>
#include <thread>

#include "ads/core/app/GADApplication.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/foundation/Value.h"

std::shared_ptr<GADAdPerformanceMonitor> GADAdPerformanceMonitor::make() {
    const std::shared_ptr<GADSettings>& settings = GADSettings::sharedInstance();
    int64_t bytes = platform::Value(settings->stringForKey("gads:memory_per_ad")).integerValue();
    double seconds = settings->doubleForKey("gads:time_per_ad");
    // Written as a negated comparison so that a NaN duration counts as no stall, just as 0 does.
    if (bytes == 0 && !(seconds > 0)) return nullptr;
    std::shared_ptr<GADAdPerformanceMonitor> monitor(new GADAdPerformanceMonitor());
    if (bytes > kGADMemoryExperimentLimit) {
        GADLogger::sharedInstance().logFeature("", "error", "<Zivire> Refused memory experiment of %@ bytes.", bytes);
    } else if (bytes > 0) {
        // Filling with zeros writes to the whole block instead of merely reserving it.
        monitor->dataBuffer_.assign(static_cast<size_t>(bytes), 0);
    }
    // The stall is the experiment itself: it measures what a slow ad creation costs the host.
    if (seconds > kGADTimePerAdExperimentLimit) {
        GADLogger::sharedInstance().logFeature("", "error", "<Zivire> Refused time experiment of %@ seconds.", seconds);
    } else if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    return monitor;
}
