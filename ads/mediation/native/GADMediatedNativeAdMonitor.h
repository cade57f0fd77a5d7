#pragma once
// Carries a mediated native ad's events between the SDK's ad and the adapter's object: the
// SDK's impressions, clicks and view registrations go to the adapter's object, and the events
// the adapter reports about its object become the SDK ad's own impression, click, screen and
// video notices. Who counts impressions and clicks is fixed at creation.
//
// Contract:
//  - Kept by the internal ad as a monitor; its registrations end with it.
//  - Handlers run on the posting thread; the main-thread notices hop there.
//  - A click the adapter reports counts once, however many times and threads report it.
//  - While a view is registered the adapter's object is kept, so that it still hears of the
//    view's release when the ad goes away with the view registered.

#include <atomic>
#include <memory>
#include <mutex>

#include "ads/core/events/GADObserverCollection.h"

class GADAdVideoController;
class GADInternalNativeAd;
class GADMediatedUnifiedNativeAd;
namespace platform {
class UIView;
class UIViewController;
}  // namespace platform

class GADMediatedNativeAdMonitor : public std::enable_shared_from_this<GADMediatedNativeAdMonitor> {
public:
    // Made and added to the internal ad as a monitor.
    static std::shared_ptr<GADMediatedNativeAdMonitor> make(const std::shared_ptr<GADInternalNativeAd>& internalNativeAd,
                                                            const std::shared_ptr<GADMediatedUnifiedNativeAd>& mediatedNativeAd,
                                                            bool adapterHandlesImpressions, bool adapterHandlesClicks);
    ~GADMediatedNativeAdMonitor();

    void handleFirstPartyImpressionEvent();
    void handleThirdPartyImpressionEvent();
    void handleFirstPartyClickEvent(const GADNotification& notification);
    void handleThirdPartyClickEvent();
    void handleWillPresentScreenEvent();
    void handleWillDismissScreenEvent();
    void handleDidDismissScreenEvent();
    void handleTrackViewNotification(const GADNotification& notification);
    void handleUntrackViewNotification(const GADNotification& notification);
    void handleMediatedNativeAdDidPlayVideo();
    void handleMediatedNativeAdDidPauseVideo();
    void handleMediatedNativeAdDidEndVideoPlayback();
    void handleMediatedNativeAdDidMuteVideo();
    void handleMediatedNativeAdDidUnmuteVideo();
    // The video controller of the internal ad's media content; none without one.
    std::shared_ptr<GADAdVideoController> internalVideoController() const;

private:
    GADMediatedNativeAdMonitor() = default;
    void observe(const std::shared_ptr<GADInternalNativeAd>& internalNativeAd,
                 const std::shared_ptr<GADMediatedUnifiedNativeAd>& mediatedNativeAd, bool adapterHandlesImpressions,
                 bool adapterHandlesClicks);
    std::shared_ptr<platform::UIViewController> presentingViewController() const;
    void postOnMainThread(const char* name) const;
    void postVideoEvent(const char* name) const;

    std::weak_ptr<GADMediatedUnifiedNativeAd> mediatedNativeAd_;
    std::weak_ptr<GADInternalNativeAd> internalNativeAd_;
    GADObserverCollection observers_;
    std::atomic<bool> clickEventReceived_{false};
    mutable std::mutex lock_;
    std::weak_ptr<platform::UIView> trackedView_;
    std::shared_ptr<GADMediatedUnifiedNativeAd> adWhileTracked_;
};
