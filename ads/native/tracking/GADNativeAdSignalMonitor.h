#pragma once
// Answers a native media page's requests for the native ad's view signals
// ("getNativeAdViewSignals" -> nativeAdViewSignalsReady) and click metadata
// ("getNativeClickMeta" -> nativeClickMetaReady). A page that asks after the ad has gone gets an
// empty answer. Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADInternalNativeAd;
class GADWebAdView;

class GADNativeAdSignalMonitor : public std::enable_shared_from_this<GADNativeAdSignalMonitor> {
public:
    static std::shared_ptr<GADNativeAdSignalMonitor> make(const std::shared_ptr<GADInternalNativeAd>& ad,
                                                          const std::shared_ptr<GADWebAdView>& messageSource);

    void handleGetNativeSignalsAction();
    void handleGetClickMetadataAction();

private:
    GADNativeAdSignalMonitor() = default;

    GADObserverCollection observers_;
    std::weak_ptr<GADInternalNativeAd> internalNativeAd_;
    std::weak_ptr<GADWebAdView> messageSource_;
};
