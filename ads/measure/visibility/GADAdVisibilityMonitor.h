#pragma once
// Re-posts the view visibility notice of a message source under the ad's own name,
// "com.zivire.mt.ad.visibility.changed", with the ad as object and the same user info, for as
// long as the ad exists. Runs on the posting thread.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

inline constexpr const char* kGADAdVisibilityChangedNotification = "com.zivire.mt.ad.visibility.changed";

class GADAdVisibilityMonitor {
public:
    // initWithAd:messageSource:
    static std::shared_ptr<GADAdVisibilityMonitor> make(const std::shared_ptr<platform::Object>& ad,
                                                        const std::shared_ptr<platform::Object>& messageSource);

private:
    GADAdVisibilityMonitor() = default;
    GADObserverCollection observers_;
};
