/*
 * Two observers, one per page action, run their handlers on the main queue, and the handler sends
 * its answer straight back into the page. The monitor holds the ad and the page weakly, so each
 * request looks both up afresh: without the page nothing is sent.
 */
#include "ads/native/tracking/GADNativeAdSignalMonitor.h"

#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/views/GADNativeViewSignals.h"
#include "ads/render/web/GADWebAdView.h"
#include "platform/core/DispatchQueue.h"

using namespace platform;

std::shared_ptr<GADNativeAdSignalMonitor> GADNativeAdSignalMonitor::make(const std::shared_ptr<GADInternalNativeAd>& ad,
                                                                         const std::shared_ptr<GADWebAdView>& messageSource) {
    std::shared_ptr<GADNativeAdSignalMonitor> monitor(new GADNativeAdSignalMonitor());
    monitor->internalNativeAd_ = ad;
    monitor->messageSource_ = messageSource;
    // The blocks hold the monitor weakly because it owns the observers; a strong capture could
    // keep it alive through its own observers_.
    std::weak_ptr<GADNativeAdSignalMonitor> weak = monitor;
    monitor->observers_.addObserverForName("com.zivire.ad.action.received.getNativeAdViewSignals", messageSource,
                                           OperationQueue::mainQueue(), [weak](const GADNotification&) {
                                               if (auto self = weak.lock()) self->handleGetNativeSignalsAction();
                                           });
    monitor->observers_.addObserverForName("com.zivire.ad.action.received.getNativeClickMeta", messageSource,
                                           OperationQueue::mainQueue(), [weak](const GADNotification&) {
                                               if (auto self = weak.lock()) self->handleGetClickMetadataAction();
                                           });
    return monitor;
}

void GADNativeAdSignalMonitor::handleGetNativeSignalsAction() {
    auto source = messageSource_.lock();
    if (!source) return;
    auto ad = internalNativeAd_.lock();
    // The call is made even when the ad is gone, so that the page's function runs rather than
    // waiting for an answer.
    source->asyncEvaluateFunction("nativeAdViewSignalsReady",
                                  ad ? GADNativeAdViewSignalsForNativeAd(ad) : Value::Dictionary{});
}

void GADNativeAdSignalMonitor::handleGetClickMetadataAction() {
    auto source = messageSource_.lock();
    if (!source) return;
    auto ad = internalNativeAd_.lock();
    Value::Dictionary answer;
    if (ad) {
        // The page gets under "nas" the same dictionary that the signals request sends as its
        // whole answer; with no ad both keys are missing.
        answer = {{"custom_click_gesture_eligible", Value(ad->isCustomClickGestureEnabled())},
                  {"nas", Value(GADNativeAdViewSignalsForNativeAd(ad))}};
    }
    source->asyncEvaluateFunction("nativeClickMetaReady", answer);
}
