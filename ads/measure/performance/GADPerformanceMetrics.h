#pragma once
// One measurement of what the host application costs over a stretch of time, between start and
// stop: CPU time of the measuring thread, frames dropped by the display (counted per time bucket
// since start), the process's virtual size and network bytes per link type. Results stay until
// the next start; start while running and stop while idle do nothing.
//
// Every field lives on the serial queue "com.zivire.vorov.n.performance-metrics": start and the
// getters wait for it, stop and the dropped-frame bookkeeping are queued on it. start and stop
// belong on the main thread, where the framerate monitor reports.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ads/measure/performance/GADFramerateMonitor.h"
#include "platform/foundation/Value.h"

class GADMemoryUtilizationMonitor;
class GADNetworkUtilizationMonitor;
class GADScheduler;
namespace platform {
class DispatchQueue;
}

class GADPerformanceMetrics : public GADFramerateObserver, public std::enable_shared_from_this<GADPerformanceMetrics> {
public:
    static std::shared_ptr<GADPerformanceMetrics> make();
    ~GADPerformanceMetrics() override;

    void start();
    void stop();
    bool hasStarted();
    // "mtst", "mtut" (when both CPU readings succeeded), "df", "im", "pm", "fm", "wrx", "wtx",
    // "crx", "ctx".
    platform::Value::Dictionary dictionaryRepresentation();
    std::vector<int64_t> droppedFrameCountPerSample();
    uint64_t initiallyAllocatedByteCount();
    uint64_t peakAllocatedByteCount();
    uint64_t finalAllocatedByteCount();
    int64_t cellularTransmittedByteCount();
    int64_t cellularReceivedByteCount();
    int64_t wifiTransmittedByteCount();
    int64_t wifiReceivedByteCount();

    void framerateMonitorDidDetectDroppedFrames(int64_t count) override;

private:
    struct CPUTimes {
        double systemMilliseconds = 0;
        double userMilliseconds = 0;
    };

    GADPerformanceMetrics();
    static std::optional<CPUTimes> currentThreadCPUTimes();
    void recordDroppedFrames(int64_t count, int64_t bucketIndex);
    void distributeDroppedFrames(int64_t count, double elapsed, double frameDuration);

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::optional<double> startTimestamp_;
    std::vector<int64_t> droppedFrameCounts_;
    double droppedFrameReportingInterval_ = 1;
    std::shared_ptr<GADMemoryUtilizationMonitor> memoryMonitor_;
    std::shared_ptr<GADScheduler> memoryUpdateScheduler_;
    std::shared_ptr<GADNetworkUtilizationMonitor> networkMonitor_;
    std::optional<CPUTimes> initialCPUTimes_;
    std::optional<CPUTimes> incrementedCPUTimes_;
    uint64_t initiallyAllocatedByteCount_ = 0, peakAllocatedByteCount_ = 0, finalAllocatedByteCount_ = 0;
    int64_t cellularTransmittedByteCount_ = 0, cellularReceivedByteCount_ = 0;
    int64_t wifiTransmittedByteCount_ = 0, wifiReceivedByteCount_ = 0;
};
