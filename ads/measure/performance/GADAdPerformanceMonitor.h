#pragma once
// A per-ad load generator for server-run experiments: holds "gads:memory_per_ad" zeroed bytes for
// the ad's life and stalls the creating thread for "gads:time_per_ad" seconds. Off by default:
// with both settings at 0 no monitor is made. A block larger than the application's memory
// experiment limit, or a stall longer than kGADTimePerAdExperimentLimit, is refused and logged, so
// the settings can neither exhaust the host's memory nor freeze the thread that creates ads.

#include <memory>
#include <vector>

inline constexpr double kGADTimePerAdExperimentLimit = 5;  // seconds

class GADAdPerformanceMonitor {
public:
    // Null when neither setting asks for anything.
    static std::shared_ptr<GADAdPerformanceMonitor> make();
    size_t heldByteCount() const { return dataBuffer_.size(); }

private:
    GADAdPerformanceMonitor() = default;
    std::vector<uint8_t> dataBuffer_;
};
