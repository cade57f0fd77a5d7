#include "ads/mediation/render/GADRTBFullScreenImpressionMonitor.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/mediation/render/GADMediationNotifications.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/request/load/GADAdContent.h"

void GADRTBFullScreenImpressionMonitor::addMonitorToAd(const std::shared_ptr<GADAdContent>& ad, double timeout) {
    if (ad) ad->addMonitor(make(ad, timeout));
}

std::shared_ptr<GADRTBFullScreenImpressionMonitor> GADRTBFullScreenImpressionMonitor::make(
    const std::shared_ptr<GADAdContent>& ad, double timeout) {
    std::shared_ptr<GADRTBFullScreenImpressionMonitor> monitor(new GADRTBFullScreenImpressionMonitor());
    monitor->timeout_ = GADSettings::sharedInstance()->boolForKey("enable_adapter_invalidation") ? timeout : 0;
    monitor->lockQueue_ = GADCreateDispatchQueue(kGADRTBImpressionQueueLabel, GADQueueAttribute::Serial,
                                                 GADQualityOfService::Background);
    monitor->ad_ = ad;
    monitor->observe(ad);
    return monitor;
}

void GADRTBFullScreenImpressionMonitor::observe(const std::shared_ptr<GADAdContent>& ad) {
    std::weak_ptr<GADRTBFullScreenImpressionMonitor> weak = weak_from_this();
    auto onLockQueue = [weak](void (GADRTBFullScreenImpressionMonitor::*step)()) {
        return [weak, step](const GADNotification&) {
            auto self = weak.lock();
            if (!self) return;
            self->lockQueue_->async([self, step] { (self.get()->*step)(); });
        };
    };
    observers_.addObserverForName(kGADAdapterPresentFailNotification, ad, nullptr,
                                  onLockQueue(&GADRTBFullScreenImpressionMonitor::invalidateImpression));
    observers_.addObserverForName(kGADMediationAdapterImpressionNotification, ad, nullptr,
                                  onLockQueue(&GADRTBFullScreenImpressionMonitor::validateImpression));
    observers_.addObserverForName(kGADAdapterPresentTellNotification, ad, nullptr,
                                  onLockQueue(&GADRTBFullScreenImpressionMonitor::didTellAdapterToPresent));
}

void GADRTBFullScreenImpressionMonitor::didTellAdapterToPresent() {
    if (didTellAdapterToPresent_) return;
    didTellAdapterToPresent_ = true;
    maybePingImpression();
    if (timeout_ == 0) {
        validateImpression();
        return;
    }
    std::weak_ptr<GADRTBFullScreenImpressionMonitor> weak = weak_from_this();
    GADDispatchAfter(GADDispatchTimeFromInterval(timeout_), lockQueue_, [weak] {
        if (auto self = weak.lock()) self->validateImpression();
    });
}

void GADRTBFullScreenImpressionMonitor::validateImpression() {
    if (impressionStatus_ != Status::Undecided) return;
    impressionStatus_ = Status::Valid;
    maybePingImpression();
}

void GADRTBFullScreenImpressionMonitor::invalidateImpression() {
    if (impressionStatus_ == Status::Undecided && timeout_ > 0) impressionStatus_ = Status::Invalid;
}

void GADRTBFullScreenImpressionMonitor::maybePingImpression() {
    if (!didTellAdapterToPresent_ || impressionStatus_ != Status::Valid) return;
    if (didPostImpression_.exchange(true)) return;
    std::shared_ptr<GADAdContent> ad = ad_.lock();
    if (!ad) return;
    platform::DispatchQueue::global()->async([ad] { GADPostNotification(kGADOnePixelImpressionNotification, ad); });
}
