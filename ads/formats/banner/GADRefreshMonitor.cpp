/*
 * Folds three inputs (the ad's visibility, its creative's pause or resume action and the
 * application's intermissions) into one refresh-resumed or refresh-paused notification. make()
 * ties each input to a handler, which stores its flag only when it changed and then calls
 * updateRefreshActivity() to work out the answer from the three flags together. The flags have no
 * lock, so the handlers rely on running on the monitor's serial queue.
 */
#include "ads/formats/banner/GADRefreshMonitor.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/banner/GADRefreshTimer.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/DispatchQueue.h"

std::shared_ptr<GADRefreshMonitor> GADRefreshMonitor::make(const std::shared_ptr<GADAdContent>& ad,
                                                           const std::shared_ptr<platform::Object>& messageSource) {
    std::shared_ptr<GADRefreshMonitor> monitor(new GADRefreshMonitor());
    // Held weakly, so the monitor does not keep its ad alive.
    monitor->ad_ = ad;
    monitor->observationQueue_ = platform::OperationQueue::make("com.zivire.vorov.n.refresh-monitor");
    monitor->observationQueue_->setQualityOfService(platform::QoS::Utility);
    // One operation at a time is what lets the handlers read and write plain bool flags.
    monitor->observationQueue_->setMaxConcurrentOperationCount(1);
    std::weak_ptr<GADRefreshMonitor> weakMonitor = monitor;
    auto observe = [&](const char* name, const std::shared_ptr<platform::Object>& object,
                       std::function<void(GADRefreshMonitor&, const GADNotification&)> handler) {
        // The block captures a weak pointer, so a registered observer does not keep the monitor
        // alive. lock() holds the monitor for the length of one handler, and a notification that
        // arrives after its end is dropped.
        monitor->observers_.addObserverForName(name, object, monitor->observationQueue_,
                                               [weakMonitor, handler](const GADNotification& notification) {
                                                   if (auto strong = weakMonitor.lock()) handler(*strong, notification);
                                               });
    };
    observe(kGADAdVisibilityChangedNotification, ad,
            [](GADRefreshMonitor& self, const GADNotification& n) { self.handleVisibilityNotification(n); });
    // Intermissions are observed on the application object rather than on the ad, so one begun for
    // a different ad also stops this ad's refresh.
    const std::shared_ptr<platform::Object> application = GADApplication::sharedInstance();
    observe(kGADIntermissionBeginWillNotification, application,
            [](GADRefreshMonitor& self, const GADNotification&) { self.handleIntermissionEvent(true); });
    observe(kGADIntermissionEndDidNotification, application,
            [](GADRefreshMonitor& self, const GADNotification&) { self.handleIntermissionEvent(false); });
    if (messageSource) {
        observe(kGADRefreshActionNotification, messageSource,
                [](GADRefreshMonitor& self, const GADNotification& n) { self.handleRefreshAction(n); });
    }
    return monitor;
}

void GADRefreshMonitor::handleVisibilityNotification(const GADNotification& notification) {
    const auto found = notification.userInfo.find("visible");
    // A notification without a "visible" entry counts as hidden. The flag starts false, so a first
    // report of hidden changes nothing and posts nothing.
    const bool visible = found != notification.userInfo.end() && found->second.boolValue();
    if (visible == isVisible_) return;
    isVisible_ = visible;
    updateRefreshActivity();
}

void GADRefreshMonitor::handleRefreshAction(const GADNotification& notification) {
    auto ad = ad_.lock();
    if (!ad) return;
    // Stays empty when "parameters" or "action" is missing, which then ends in the invalid-action
    // branch and leaves the flag as it was.
    std::string action;
    const auto parameters = notification.userInfo.find("parameters");
    if (parameters != notification.userInfo.end()) {
        if (const platform::Value* text = parameters->second.find("action")) action = text->stringValue();
    }
    bool enabled = isEnabled_;
    if (action == "pause") {
        enabled = false;
    } else if (action == "resume") {
        enabled = true;
    } else {
        GADLogErrorEventWithFormat(ad->context(), "Invalid refresh action. %@", action);
        return;
    }
    if (enabled == isEnabled_) return;
    isEnabled_ = enabled;
    updateRefreshActivity();
}

void GADRefreshMonitor::handleIntermissionEvent(bool ongoing) {
    if (ongoing == isIntermissionOngoing_) return;
    isIntermissionOngoing_ = ongoing;
    updateRefreshActivity();
}

void GADRefreshMonitor::updateRefreshActivity() {
    auto ad = ad_.lock();
    if (!ad) return;
    // Visible and enabled during an intermission gives true && true && !true, so paused is posted;
    // its end gives resumed. A flag change posts even if the result stays the same: an ad paused
    // by its creative and then hidden posts paused twice, so receivers must accept repeats.
    const bool counting = isVisible_ && isEnabled_ && !isIntermissionOngoing_;
    GADPostNotification(counting ? kGADRefreshResumedNotification : kGADRefreshPausedNotification, ad);
}
