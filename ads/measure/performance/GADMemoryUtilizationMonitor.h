#pragma once
// The process's virtual size over a measurement: the first sample, the largest and the latest.
// A failed reading counts as 0 bytes. Not thread-safe: its owner samples it on one queue.

#include <cstdint>

class GADMemoryUtilizationMonitor {
public:
    GADMemoryUtilizationMonitor();
    void update();
    uint64_t initiallyAllocatedByteCount() const { return initial_; }
    uint64_t peakAllocatedByteCount() const { return peak_; }
    uint64_t currentlyAllocatedByteCount() const { return current_; }

private:
    uint64_t initial_ = 0;
    uint64_t peak_ = 0;
    uint64_t current_ = 0;
};
