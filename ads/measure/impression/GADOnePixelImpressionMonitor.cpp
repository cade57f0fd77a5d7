/*
 * Waits for the first sign that the ad is on screen and turns it into a single notice. Both
 * observers end in the same method, whose latch lets one call through; that call also takes the
 * observer collection away and hands it to the main queue for release.
 */
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"

#include "ads/core/settings/GADSettings.h"

namespace {

constexpr const char* kVisibilityChanged = "com.zivire.mt.ad.visibility.changed";
constexpr const char* kInterstitialPresentWill = "com.zivire.mt.interstitial.present.will";

}  // namespace

std::shared_ptr<GADOnePixelImpressionMonitor> GADOnePixelImpressionMonitor::make(
    const std::shared_ptr<platform::Object>& ad) {
    std::shared_ptr<GADOnePixelImpressionMonitor> monitor(new GADOnePixelImpressionMonitor());
    if (!ad) return monitor;
    std::weak_ptr<GADOnePixelImpressionMonitor> weak = monitor;
    monitor->observers_->addObserverForName(kVisibilityChanged, ad, nullptr, [weak](const GADNotification& notification) {
        auto visible = notification.userInfo.find("visible");
        // A change to hidden, or one without the "visible" entry, does not count and leaves the
        // latch open for a later change.
        if (visible == notification.userInfo.end() || !visible->second.boolValue() || !notification.object) return;
        if (auto self = weak.lock()) self->postImpressionNotificationForAd(notification.object);
    });
    // Read once, at creation; changing the setting later does not add or remove this observer.
    if (GADSettings::sharedInstance()->boolForKey("interstitial_impression_on_present")) {
        monitor->observers_->addObserverForName(kInterstitialPresentWill, ad, nullptr,
                                                [weak](const GADNotification& notification) {
                                                    if (!notification.object) return;
                                                    if (auto self = weak.lock()) {
                                                        self->postImpressionNotificationForAd(notification.object);
                                                    }
                                                });
    }
    return monitor;
}

void GADOnePixelImpressionMonitor::postImpressionNotificationForAd(const std::shared_ptr<platform::Object>& ad) {
    // The exchange reads and sets in one step, so when both notices arrive together on two threads
    // just one goes on.
    if (posted_.exchange(true)) return;
    std::unique_ptr<GADObserverCollection> finished;
    {
        std::lock_guard guard(lock_);
        finished = std::move(observers_);
    }
    // The observers are ended after the lock is let go: this may run inside one of their blocks.
    GADPostNotification(kGADOnePixelImpressionNotification, ad);
    // The empty block exists to hold the collection until the main queue is done with it. The
    // shared pointer keeps the lambda copyable, which a captured unique pointer would not.
    if (finished) platform::DispatchQueue::main()->async([finished = std::shared_ptr<GADObserverCollection>(std::move(finished))] {});
}
