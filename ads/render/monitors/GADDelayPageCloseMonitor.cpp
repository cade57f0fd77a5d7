/*
 * Runs at most one delay at a time, during which the monitor owns the ad. strongAd_ is both the
 * reference that keeps the ad alive and the sign that a delay is running. Actions are copied and
 * moved to the main thread; "stop" and the timer both finish through endDelayPageClose, which does
 * nothing when no delay runs.
 */
#include "ads/render/monitors/GADDelayPageCloseMonitor.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/monitors/GADActionParameters.h"
#include "ads/request/load/GADAdContent.h"

std::shared_ptr<GADDelayPageCloseMonitor> GADDelayPageCloseMonitor::make(
    const std::shared_ptr<GADAdContent>& ad, const std::shared_ptr<platform::Object>& messageSource) {
    std::shared_ptr<GADDelayPageCloseMonitor> monitor(new GADDelayPageCloseMonitor());
    monitor->ad_ = ad;
    std::weak_ptr<GADDelayPageCloseMonitor> weakMonitor = monitor;
    monitor->observers_.addObserverForName(kGADDelayPageClosedAction, messageSource, nullptr,
                                           [weakMonitor](const GADNotification& notification) {
                                               if (auto strong = weakMonitor.lock()) {
                                                   strong->handleDelayPageCloseNotification(notification);
                                               }
                                           });
    return monitor;
}

void GADDelayPageCloseMonitor::handleDelayPageCloseNotification(const GADNotification& notification) {
    std::weak_ptr<GADDelayPageCloseMonitor> weakSelf = weak_from_this();
    const platform::Value::Dictionary* found = GADActionParametersOfNotification(notification);
    // An action without parameters goes on with an empty dictionary, in which both flags read as
    // false.
    platform::Value::Dictionary parameters = found ? *found : platform::Value::Dictionary{};
    GADRunOnMainThread([weakSelf, parameters = std::move(parameters)] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Tested first, so an action with both flags true ends the delay and starts none.
        if (GADActionParameterBool(&parameters, "stop")) {
            self->endDelayPageClose();
            return;
        }
        // A "start" during a delay is dropped: it neither extends the time-out nor adds to a
        // count, so a single "stop" is enough.
        if (!GADActionParameterBool(&parameters, "start") || self->strongAd_) return;
        self->strongAd_ = self->ad_.lock();
        if (!self->strongAd_) return;
        self->strongAd_->startDelayPageClose();
        // The first delay gets 1 and the next 2; if the timer of 1 fires during delay 2, the
        // numbers differ and it is ignored.
        const int64_t identifier = ++self->timeoutIdentifier_;
        const double timeout = GADSettings::sharedInstance()->doubleForKey("delay_page_close_timeout");
        GADDispatchAfter(GADDispatchTimeFromInterval(timeout), platform::DispatchQueue::main(), [weakSelf, identifier] {
            if (auto monitor = weakSelf.lock()) monitor->handleDelayPageCloseTimeout(identifier);
        });
    });
}

void GADDelayPageCloseMonitor::handleDelayPageCloseTimeout(int64_t identifier) {
    // "stop" does not cancel the timer. If no new delay has begun, the number still matches, and
    // the empty strongAd_ makes the call below do nothing.
    if (identifier != timeoutIdentifier_) return;
    endDelayPageClose();
}

void GADDelayPageCloseMonitor::endDelayPageClose() {
    if (!strongAd_) return;
    // The field is emptied before the ad is told, so a call back into the monitor finds no delay
    // running, while the local keeps the ad alive until endDelayPageClose() has returned.
    std::shared_ptr<GADAdContent> ad = std::move(strongAd_);
    strongAd_.reset();
    ad->endDelayPageClose();
}
