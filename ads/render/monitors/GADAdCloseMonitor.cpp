/*
 * Listens for several kinds of close event and posts the first one on the ad with its reason. The
 * observers registered in make() call handleImpression or handleAdClose, and both hand their work
 * to one serial queue. adShowTime_ and hasHandledClose_ are touched only there, so they need no
 * lock. The blocks hold the monitor weakly, so the caller of make() has to keep it alive for
 * anything to be reported.
 */
#include "ads/render/monitors/GADAdCloseMonitor.h"

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADIntermissionStateMonitor.h"
#include "ads/request/load/GADAdContent.h"

// The queue must stay serial: an impression queued before a close is then handled before it.
GADAdCloseMonitor::GADAdCloseMonitor()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.s.ad-close", GADQueueAttribute::Serial,
                                        GADQualityOfService::Utility)) {}

std::shared_ptr<GADAdCloseMonitor> GADAdCloseMonitor::make(
    const std::shared_ptr<GADAdContent>& ad, const std::shared_ptr<platform::Object>& messageSource,
    const std::shared_ptr<GADFullScreenAdViewController>& viewController) {
    auto monitor = std::shared_ptr<GADAdCloseMonitor>(new GADAdCloseMonitor());
    // Set before observe() is called, since that copies weakSelf_ into its blocks; with an empty
    // one they would do nothing.
    monitor->weakSelf_ = monitor;
    monitor->ad_ = ad;
    monitor->viewController_ = viewController;
    std::weak_ptr<GADAdCloseMonitor> weakSelf = monitor;
    monitor->observers_.addObserverForName(kGADOnePixelImpressionDidNotification, ad, nullptr,
                                           [weakSelf](const GADNotification&) {
                                               if (auto self = weakSelf.lock()) self->handleImpression();
                                           });
    // The button is looked up once, here; if there is none at this moment, no observer for
    // "default_close" is added.
    if (viewController && viewController->closeButton()) {
        monitor->observe(viewController->closeButton(), kGADCloseButtonPressDidNotification, "default_close");
    }
    // Only a dismissal that really happens because the application came back is a "foreground"
    // close: an ad never shown, or one the user clicked out of, stays open and closes later.
    if (viewController) monitor->observe(viewController, kGADPresenterForegroundDismissWillNotification, "foreground");
    monitor->observe(messageSource, kGADCloseActionNotification, "custom_close");
    monitor->observe(messageSource, kGADAdViewTerminateDidNotification, "web_view");
    monitor->observe(ad, kGADMRAIDUnloadDidNotification, "mraid");
    return monitor;
}

void GADAdCloseMonitor::observe(const std::shared_ptr<platform::Object>& object, const char* name, const char* reason) {
    std::weak_ptr<GADAdCloseMonitor> weakSelf = weakSelf_;
    // Copied so that the block owns its text and does not depend on the pointer passed in.
    std::string closeReason = reason;
    observers_.addObserverForName(name, object, nullptr, [weakSelf, closeReason](const GADNotification&) {
        if (auto self = weakSelf.lock()) self->handleAdClose(closeReason);
    });
}

void GADAdCloseMonitor::handleImpression() {
    std::weak_ptr<GADAdCloseMonitor> weakSelf = weakSelf_;
    lockQueue_->async([weakSelf] {
        // The clock is read when the block runs, not when the notification arrived; a repeated
        // impression would restart the count.
        if (auto self = weakSelf.lock()) self->adShowTime_ = GADMillisecondsSinceBoot();
    });
}

void GADAdCloseMonitor::handleAdClose(std::string reason) {
    std::weak_ptr<GADAdCloseMonitor> weakSelf = weakSelf_;
    lockQueue_->async([weakSelf, reason = std::move(reason)] {
        auto self = weakSelf.lock();
        if (!self || self->hasHandledClose_) return;
        // Set before the ad is looked up, so the first close uses up the single report even if the
        // ad is gone. A button press followed by an MRAID unload gives one notification, with
        // "default_close".
        self->hasHandledClose_ = true;
        auto ad = self->ad_.lock();
        if (!ad) return;
        // An impression at 5000 ms and a close at 12500 ms give 7500.
        const int64_t shown = GADElapsedMilliseconds(self->adShowTime_, GADMillisecondsSinceBoot());
        // Posted from the monitor's own queue, not from the main thread.
        GADPostNotification(kGADAdCloseWillNotification, ad,
                            platform::Value::Dictionary{{"ad_close_reason", platform::Value(reason)},
                                                        {"time_shown", platform::Value(shown)}});
    });
}
