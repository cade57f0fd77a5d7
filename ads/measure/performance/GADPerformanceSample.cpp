/*
 * Times one run of a metrics object on the main queue and hands its results to the notification
 * center, doing nothing when given no metrics object.
 */
#include "ads/measure/performance/GADPerformanceSample.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/measure/performance/GADPerformanceMetrics.h"
#include "platform/core/DispatchQueue.h"

void GADCollectPerformanceSample(const std::shared_ptr<GADPerformanceMetrics>& sample, double interval,
                                 const std::string& notificationName) {
    if (!sample) return;
    sample->start();
    GADDispatchAfter(GADDispatchTimeFromInterval(interval), platform::DispatchQueue::main(), [sample, notificationName] {
        if (!sample->hasStarted()) return;
        sample->stop();
        // Reading the dictionary waits for the metrics' serial queue, so the stop queued just
        // before it has taken effect.
        platform::Value::Dictionary userInfo{{"performance_metrics", platform::Value(sample->dictionaryRepresentation())}};
        GADPostNotification(notificationName, GADEventContext::rootContext(), &userInfo);
    });
}
