#pragma once
// Posts "com.zivire.ad.one-pixel-impression.did" once, the first time the ad reports itself
// visible (or, with the setting `interstitial_impression_on_present`, the first time an
// interstitial is about to be presented), then stops observing.

#include <atomic>
#include <memory>
#include <mutex>

#include "ads/core/events/GADObserverCollection.h"

inline constexpr const char* kGADOnePixelImpressionNotification = "com.zivire.ad.one-pixel-impression.did";

class GADOnePixelImpressionMonitor : public std::enable_shared_from_this<GADOnePixelImpressionMonitor> {
public:
    static std::shared_ptr<GADOnePixelImpressionMonitor> make(const std::shared_ptr<platform::Object>& ad);

    void postImpressionNotificationForAd(const std::shared_ptr<platform::Object>& ad);

private:
    GADOnePixelImpressionMonitor() = default;

    std::atomic<bool> posted_{false};
    std::mutex lock_;
    std::unique_ptr<GADObserverCollection> observers_ = std::make_unique<GADObserverCollection>();
};
