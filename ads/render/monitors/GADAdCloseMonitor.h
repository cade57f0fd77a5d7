#pragma once
// Reports a full-screen ad's close once, with its reason and how long the ad was shown since its
// one-pixel impression (0 before it): "com.zivire.ad.close.will" {"ad_close_reason", "time_shown"}
// on the ad. Reasons: "default_close" (the close button), "foreground" (the controller dismissed
// because the application came back), "custom_close" (the creative), "web_view" (its content
// process died) and "mraid" (MRAID unload). Reporting is serialised on the monitor's own queue,
// so a close racing the impression sees either 0 or the impression time.

#include <cstdint>
#include <memory>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"

class GADAdContent;
class GADFullScreenAdViewController;

inline constexpr const char* kGADAdCloseWillNotification = "com.zivire.ad.close.will";
inline constexpr const char* kGADOnePixelImpressionDidNotification = "com.zivire.ad.one-pixel-impression.did";
inline constexpr const char* kGADCloseActionNotification = "com.zivire.ad.action.received.close";
inline constexpr const char* kGADMRAIDUnloadDidNotification = "com.zivire.ad.mraid.unload.did";

class GADAdCloseMonitor {
public:
    static std::shared_ptr<GADAdCloseMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                   const std::shared_ptr<platform::Object>& messageSource,
                                                   const std::shared_ptr<GADFullScreenAdViewController>& viewController);

    void handleImpression();
    void handleAdClose(std::string reason);
    // Blocks until queued impressions and closes have been handled.
    void waitUntilIdle() const { lockQueue_->sync([] {}); }

private:
    GADAdCloseMonitor();
    void observe(const std::shared_ptr<platform::Object>& object, const char* name, const char* reason);

    GADObserverCollection observers_;
    std::weak_ptr<GADFullScreenAdViewController> viewController_;
    std::weak_ptr<GADAdContent> ad_;
    int64_t adShowTime_ = 0;
    bool hasHandledClose_ = false;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::weak_ptr<GADAdCloseMonitor> weakSelf_;
};
