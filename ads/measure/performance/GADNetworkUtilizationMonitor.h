#pragma once
// Bytes the device moved over Wi-Fi ("en…" interfaces) and cellular ("pdp_ip…") links while the
// application was in the foreground, from its creation on. The interface counters are read at
// start, at each background and foreground transition and at each getter call; bytes moved in the
// background are not counted. All state lives on its own serial queue; the background handler
// waits for it, so the counts are closed before the application is suspended.

#include <cstdint>
#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/measure/performance/GADNetworkUtilizationStatistics.h"

class GADNetworkUtilizationMonitor : public std::enable_shared_from_this<GADNetworkUtilizationMonitor> {
public:
    static std::shared_ptr<GADNetworkUtilizationMonitor> make();

    void start();
    void stop();
    void updateByteCounts();
    int64_t cellularTransmittedByteCount();
    int64_t cellularReceivedByteCount();
    int64_t wifiTransmittedByteCount();
    int64_t wifiReceivedByteCount();

private:
    GADNetworkUtilizationMonitor();
    void startOnQueue();
    void stopOnQueue();
    void updateOnQueue();
    int64_t sum(bool transmitted, const char* prefix);

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    GADNetworkUtilizationStatistics aggregatedStatistics_;
    std::shared_ptr<GADNetworkUtilizationStatistics> initialStatistics_;
    GADObserverCollection observers_;
};
