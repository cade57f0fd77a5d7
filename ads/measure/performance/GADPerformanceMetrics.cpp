/*
 * Measures one span between a start and a stop: thread CPU time, process memory, network bytes and
 * dropped frames per time bucket. Start sets up the monitors on a serial queue and then begins the
 * memory sampling and frame reports, which feed that queue. Stop ends those sources first and then
 * queues a closing block that copies the results into fields and releases the monitors. The start
 * timestamp marks a running measurement, and readers wait on the same queue, so a read made after
 * stop sees the final figures. Start and stop belong on the main thread, as the framerate monitor
 * requires.
 */
#include "ads/measure/performance/GADPerformanceMetrics.h"

#include <algorithm>
#include <cmath>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADScheduler.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADSaturatingInteger.h"
#include "ads/measure/performance/GADMemoryUtilizationMonitor.h"
#include "ads/measure/performance/GADNetworkUtilizationMonitor.h"
#include "platform/core/Clock.h"
#include "platform/system/ProcessMetrics.h"

namespace {

// Slack for the division of a bucket by a frame length that is itself a rounded fraction, so a
// one-second bucket at 60 fps holds 60 frames and not 59.
constexpr double kFrameCountSlack = 1e-9;

}  // namespace

std::shared_ptr<GADPerformanceMetrics> GADPerformanceMetrics::make() {
    return std::shared_ptr<GADPerformanceMetrics>(new GADPerformanceMetrics());
}

GADPerformanceMetrics::GADPerformanceMetrics()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.performance-metrics", GADQueueAttribute::Serial,
                                        GADQualityOfService::Default)) {}

GADPerformanceMetrics::~GADPerformanceMetrics() = default;

// Reads the calling thread's times, so start and stop must run on the same thread for their
// difference to mean anything. The factor of 1000 turns seconds into milliseconds.
std::optional<GADPerformanceMetrics::CPUTimes> GADPerformanceMetrics::currentThreadCPUTimes() {
    std::optional<platform::ThreadCPUTimes> times = platform::ProcessMetrics::threadCPUTimes();
    if (!times) return std::nullopt;
    return CPUTimes{times->system * 1000.0, times->user * 1000.0};
}

// Does nothing while a measurement is running. After a stop it waits behind the queued closing
// block, so a quick restart cannot mix with the previous span.
void GADPerformanceMetrics::start() {
    bool started = false;
    lockQueue_->sync([&] {
        if (startTimestamp_) return;
        startTimestamp_ = platform::Clock::current().now();
        memoryMonitor_ = std::make_shared<GADMemoryUtilizationMonitor>();
        networkMonitor_ = GADNetworkUtilizationMonitor::make();
        droppedFrameCounts_.clear();
        droppedFrameReportingInterval_ = GADSettings::sharedInstance()->doubleForKey("gads:dropped_frame_interval");
        // Cleared so that a failed CPU reading in this span cannot leave the previous span's
        // figures in place.
        incrementedCPUTimes_.reset();
        started = true;
    });
    if (!started) return;
    // The scheduler is a member and its handler must not own this object, or neither would be
    // released.
    std::weak_ptr<GADPerformanceMetrics> weak = weak_from_this();
    memoryUpdateScheduler_ = GADScheduler::make(GADSettings::sharedInstance()->doubleForKey("gads:memory_pressure_interval"),
                                                lockQueue_, [weak] {
                                                    auto self = weak.lock();
                                                    // A sample may still run once the closing block has
                                                    // released the monitor, hence the null check.
                                                    if (self && self->memoryMonitor_) self->memoryMonitor_->update();
                                                });
    memoryUpdateScheduler_->start();
    // Comes after the queue block, because drops that arrive without a start timestamp are
    // discarded.
    GADFramerateMonitor::sharedInstance().addFramerateObserver(shared_from_this());
    // Read last, so that the set-up work above is not charged to the measured span.
    initialCPUTimes_ = currentThreadCPUTimes();
}

void GADPerformanceMetrics::stop() {
    // Must come before the closing block is queued: removal may report a stall still going on,
    // which queues its frames at once. They then run ahead of the closing block, while the start
    // timestamp is still set.
    GADFramerateMonitor::sharedInstance().removeFramerateObserver(this);
    if (memoryUpdateScheduler_) {
        memoryUpdateScheduler_->stop();
        memoryUpdateScheduler_.reset();
    }
    // Read here and not in the block, which may run on another thread with CPU times of its own.
    std::optional<CPUTimes> finalCPUTimes = currentThreadCPUTimes();
    std::weak_ptr<GADPerformanceMetrics> weak = weak_from_this();
    lockQueue_->async([weak, finalCPUTimes] {
        auto self = weak.lock();
        // Also makes a stop without a start, or a second stop, harmless to the stored results.
        if (!self || !self->startTimestamp_) return;
        self->startTimestamp_.reset();
        self->initiallyAllocatedByteCount_ = self->memoryMonitor_->initiallyAllocatedByteCount();
        self->peakAllocatedByteCount_ = self->memoryMonitor_->peakAllocatedByteCount();
        self->finalAllocatedByteCount_ = self->memoryMonitor_->currentlyAllocatedByteCount();
        self->memoryMonitor_.reset();
        // These getters wait on the network monitor's own queue, not on this one, so calling them
        // from here does not deadlock.
        self->cellularTransmittedByteCount_ = self->networkMonitor_->cellularTransmittedByteCount();
        self->cellularReceivedByteCount_ = self->networkMonitor_->cellularReceivedByteCount();
        self->wifiTransmittedByteCount_ = self->networkMonitor_->wifiTransmittedByteCount();
        self->wifiReceivedByteCount_ = self->networkMonitor_->wifiReceivedByteCount();
        self->networkMonitor_.reset();
        if (self->initialCPUTimes_ && finalCPUTimes) {
            // Fractions of a millisecond are cut off, not rounded: an increase of 12.9 ms is
            // stored as 12.
            self->incrementedCPUTimes_ = CPUTimes{
                std::trunc(finalCPUTimes->systemMilliseconds - self->initialCPUTimes_->systemMilliseconds),
                std::trunc(finalCPUTimes->userMilliseconds - self->initialCPUTimes_->userMilliseconds)};
        }
    });
}

bool GADPerformanceMetrics::hasStarted() {
    bool started = false;
    lockQueue_->sync([&] { started = startTimestamp_.has_value(); });
    return started;
}

platform::Value::Dictionary GADPerformanceMetrics::dictionaryRepresentation() {
    platform::Value::Dictionary dictionary;
    lockQueue_->sync([&] {
        // The CPU entries are left out, not sent as 0, until a stop has computed them from two
        // good readings.
        if (incrementedCPUTimes_) {
            dictionary["mtst"] = static_cast<int64_t>(incrementedCPUTimes_->systemMilliseconds);
            dictionary["mtut"] = static_cast<int64_t>(incrementedCPUTimes_->userMilliseconds);
        }
        std::string droppedFrames;
        // Counts are joined in bucket order, so a position in the list is a time slot: "0,3" means
        // 3 drops in the second interval. With no drops recorded the string is empty.
        for (int64_t count : droppedFrameCounts_) {
            if (!droppedFrames.empty()) droppedFrames += ",";
            droppedFrames += std::to_string(count);
        }
        dictionary["df"] = droppedFrames;
        dictionary["im"] = initiallyAllocatedByteCount_;
        dictionary["pm"] = peakAllocatedByteCount_;
        dictionary["fm"] = finalAllocatedByteCount_;
        dictionary["wrx"] = wifiReceivedByteCount_;
        dictionary["wtx"] = wifiTransmittedByteCount_;
        dictionary["crx"] = cellularReceivedByteCount_;
        dictionary["ctx"] = cellularTransmittedByteCount_;
    });
    return dictionary;
}

std::vector<int64_t> GADPerformanceMetrics::droppedFrameCountPerSample() {
    std::vector<int64_t> counts;
    lockQueue_->sync([&] { counts = droppedFrameCounts_; });
    return counts;
}

// Defines a getter that copies the field of the same name, with a trailing underscore, on the
// queue. Since it waits for the queue, it must not be called from a block running there.
#define GAD_SYNC_GETTER(type, name) \
    type GADPerformanceMetrics::name() { \
        type value{}; \
        lockQueue_->sync([&] { value = name##_; }); \
        return value; \
    }
GAD_SYNC_GETTER(uint64_t, initiallyAllocatedByteCount)
GAD_SYNC_GETTER(uint64_t, peakAllocatedByteCount)
GAD_SYNC_GETTER(uint64_t, finalAllocatedByteCount)
GAD_SYNC_GETTER(int64_t, cellularTransmittedByteCount)
GAD_SYNC_GETTER(int64_t, cellularReceivedByteCount)
GAD_SYNC_GETTER(int64_t, wifiTransmittedByteCount)
GAD_SYNC_GETTER(int64_t, wifiReceivedByteCount)
#undef GAD_SYNC_GETTER

void GADPerformanceMetrics::framerateMonitorDidDetectDroppedFrames(int64_t count) {
    // Taken on arrival, because the block may run later and would then place the drop too late.
    double now = platform::Clock::current().now();
    double frameDuration = GADFramerateMonitor::sharedInstance().frameDuration();
    if (frameDuration == 0) {
        GADLogger::sharedInstance().logFeature(
            "", "error", "Framerate monitor must know the device's maximum framerate by the time it detects dropped frames.");
        frameDuration = 1.0 / 60.0;
    }
    std::weak_ptr<GADPerformanceMetrics> weak = weak_from_this();
    lockQueue_->async([weak, count, now, frameDuration] {
        auto self = weak.lock();
        // Drops that arrive after the closing block has run belong to no span.
        if (!self || !self->startTimestamp_) return;
        self->distributeDroppedFrames(count, now - *self->startTimestamp_, frameDuration);
    });
}

// Spreads a stall over the buckets it covered, walking back from the moment it was reported. With
// 1 s buckets at 60 fps, 100 drops reported at 2.5 s put 30 in bucket 2, which was half over, 60
// in bucket 1 and the remaining 10 in bucket 0.
void GADPerformanceMetrics::distributeDroppedFrames(int64_t count, double elapsed, double frameDuration) {
    double bucketLength = droppedFrameReportingInterval_;
    // A bucket shorter than one frame (or a malformed setting) would make a bucket per instant
    // and grow the array without bound; such drops are not bucketed.
    if (!std::isfinite(bucketLength) || !(bucketLength >= frameDuration) || elapsed < 0) return;
    auto framesPerBucket = GADSaturatingInteger(std::floor(bucketLength / frameDuration + kFrameCountSlack));
    auto bucket = GADSaturatingInteger(std::floor(elapsed / bucketLength));
    // How many frames fit in the part of the current bucket that has passed: the most it can take
    // from this stall.
    auto elapsedInBucket =
        static_cast<int64_t>(std::round((elapsed - static_cast<double>(bucket) * bucketLength) / bucketLength *
                                        static_cast<double>(framesPerBucket)));
    if (count <= elapsedInBucket) {
        recordDroppedFrames(count, bucket);
        return;
    }
    // The dropped frames are the most recent ones, reaching back from now.
    recordDroppedFrames(elapsedInBucket, bucket);
    int64_t rest = count - elapsedInBucket;
    int64_t wholeBuckets = framesPerBucket == 0 ? 0 : rest / framesPerBucket;
    // Starts no lower than 0, so a stall longer than the span does not loop over buckets before
    // the start.
    for (int64_t index = std::max<int64_t>(bucket - wholeBuckets, 0); index < bucket; ++index) recordDroppedFrames(framesPerBucket, index);
    // What is left goes to the bucket before the full ones. Its index may be negative, and the
    // callee then ignores those frames as dropped before the start.
    recordDroppedFrames(rest - wholeBuckets * framesPerBucket, bucket - wholeBuckets - 1);
}

void GADPerformanceMetrics::recordDroppedFrames(int64_t count, int64_t bucketIndex) {
    if (bucketIndex < 0) return;
    auto index = static_cast<size_t>(bucketIndex);
    // Buckets skipped since the last drop are filled with 0, which keeps each index tied to its
    // interval: a first drop in bucket 3 creates three zeros before it.
    if (droppedFrameCounts_.size() <= index) droppedFrameCounts_.resize(index + 1, 0);
    droppedFrameCounts_[index] += count;
}
