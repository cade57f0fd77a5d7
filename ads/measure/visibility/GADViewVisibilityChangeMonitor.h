#pragma once
// Keeps an MRAID creative told whether it is visible: each visibility notice of the source is
// passed to the web ad view's visibilityChanged, and again when the creative reports
// "mraidLoaded", so a creative that loads after the ad became visible still learns it.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADWebAdView;

inline constexpr const char* kGADMRAIDLoadedActionName = "com.zivire.ad.action.received.mraidLoaded";

class GADViewVisibilityChangeMonitor {
public:
    // initWithWebAdView:visibilityMessageSource:
    static std::shared_ptr<GADViewVisibilityChangeMonitor> make(
        const std::shared_ptr<GADWebAdView>& webAdView, const std::shared_ptr<platform::Object>& visibilityMessageSource);

    void updateVisibility();

private:
    GADViewVisibilityChangeMonitor() = default;

    std::weak_ptr<GADWebAdView> webAdView_;
    bool visible_ = false;
    GADObserverCollection observers_;
};
