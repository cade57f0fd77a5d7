/*
 * Adds up interface traffic in stretches. Starting takes a baseline reading, and stopping adds the
 * difference between a fresh reading and that baseline to the running total, then clears the
 * baseline, whose presence marks a stretch as open. The foreground and background notifications
 * open and close stretches, and a getter closes and reopens the current one so that its sum is up
 * to date. The methods named for the queue must run on the serial queue; the others dispatch to
 * it.
 */
#include "ads/measure/performance/GADNetworkUtilizationMonitor.h"

#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "platform/ui/kit/UIApplication.h"

std::shared_ptr<GADNetworkUtilizationMonitor> GADNetworkUtilizationMonitor::make() {
    std::shared_ptr<GADNetworkUtilizationMonitor> monitor(new GADNetworkUtilizationMonitor());
    // The handlers are kept in the monitor's own observer collection, so a strong capture would be
    // a cycle that keeps the monitor alive.
    std::weak_ptr<GADNetworkUtilizationMonitor> weak = monitor;
    monitor->observers_.addObserverForName(kGADAppBackgroundDidNotification, GADObserverCollection::allObjects(), nullptr,
                                           [weak](const GADNotification&) {
                                               if (auto self = weak.lock()) self->stop();
                                           });
    monitor->observers_.addObserverForName(kGADAppForegroundWillNotification, GADObserverCollection::allObjects(),
                                           nullptr, [weak](const GADNotification&) {
                                               if (auto self = weak.lock()) self->start();
                                           });
    // The application's state belongs to the main thread. If it is not active at this point,
    // counting waits for the next foreground notification.
    GADRunOnMainThread([weak] {
        auto self = weak.lock();
        if (self && platform::UIApplication::sharedApplication()->applicationState() ==
                        platform::UIApplicationState::Active) {
            self->start();
        }
    });
    return monitor;
}

GADNetworkUtilizationMonitor::GADNetworkUtilizationMonitor()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.network-utilization-monitor", GADQueueAttribute::Serial,
                                        GADQualityOfService::Default)) {}

void GADNetworkUtilizationMonitor::start() {
    std::weak_ptr<GADNetworkUtilizationMonitor> weak = weak_from_this();
    lockQueue_->async([weak] {
        if (auto self = weak.lock()) self->startOnQueue();
    });
}

void GADNetworkUtilizationMonitor::stop() {
    // Waiting is what lets the caller rely on the closed count. It also means this must not be
    // called from the queue itself, which would deadlock.
    lockQueue_->sync([this] { stopOnQueue(); });
}

void GADNetworkUtilizationMonitor::startOnQueue() {
    // A second start keeps the earlier baseline; replacing it would lose the bytes moved since
    // then.
    if (!initialStatistics_) initialStatistics_ = GADNetworkUtilizationStatistics::currentStatistics();
}

void GADNetworkUtilizationMonitor::stopOnQueue() {
    if (!initialStatistics_) return;
    // A stretch whose closing reading fails is not counted: its end is unknown.
    if (auto updated = initialStatistics_->updatedStatistics()) {
        aggregatedStatistics_ = aggregatedStatistics_.plusStatistics(updated->minusStatistics(*initialStatistics_));
    }
    initialStatistics_.reset();
}

void GADNetworkUtilizationMonitor::updateOnQueue() {
    // Without this check a getter called in the background would open a stretch and count
    // background traffic.
    if (!initialStatistics_) return;
    // The order matters: the stop adds the bytes so far and clears the baseline, and only then
    // does the start take a new one.
    stopOnQueue();
    startOnQueue();
}

void GADNetworkUtilizationMonitor::updateByteCounts() {
    lockQueue_->sync([this] { updateOnQueue(); });
}

// Refreshes and adds up in one block on the queue, so no transition can fall between the two.
// Interfaces are matched by the start of their name: 100 bytes on "pdp_ip0" and 50 on "pdp_ip1"
// give 150 for "pdp_ip".
int64_t GADNetworkUtilizationMonitor::sum(bool transmitted, const char* prefix) {
    int64_t total = 0;
    lockQueue_->sync([&] {
        updateOnQueue();
        const auto& counts = transmitted ? aggregatedStatistics_.transmittedByteCounts()
                                         : aggregatedStatistics_.receivedByteCounts();
        for (const auto& [name, count] : counts) {
            if (name.starts_with(prefix)) total += count;
        }
    });
    return total;
}

int64_t GADNetworkUtilizationMonitor::cellularTransmittedByteCount() { return sum(true, "pdp_ip"); }
int64_t GADNetworkUtilizationMonitor::cellularReceivedByteCount() { return sum(false, "pdp_ip"); }
int64_t GADNetworkUtilizationMonitor::wifiTransmittedByteCount() { return sum(true, "en"); }
int64_t GADNetworkUtilizationMonitor::wifiReceivedByteCount() { return sum(false, "en"); }
