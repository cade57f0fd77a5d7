#pragma once
// Watches the view a native ad designates to confirm a pending unconfirmed click, and posts the
// confirmation click ("com.zivire.ad.confirmation-click.did", with the seconds since the pending
// click as "time_interval" when one is pending) when the user taps it. A view that is one of the
// ad's registered asset views needs no recognizer of its own: the ad view's monitor sees its taps.
// Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/ui/kit/UIGestureRecognizer.h"

class GADInternalNativeAd;

class GADNativeClickConfirmingViewMonitor : public platform::UIGestureRecognizerDelegate,
                                            public std::enable_shared_from_this<GADNativeClickConfirmingViewMonitor> {
public:
    static std::shared_ptr<GADNativeClickConfirmingViewMonitor> make(const std::shared_ptr<GADInternalNativeAd>& ad);
    ~GADNativeClickConfirmingViewMonitor() override;

    void handleTrackedView(const std::shared_ptr<platform::UIView>& view);
    void handleUntrackedView(const std::shared_ptr<platform::UIView>& view);
    void handleTap();
    std::shared_ptr<platform::UIView> trackedView() const { return trackedView_.lock(); }

    bool gestureRecognizerShouldRecognizeSimultaneously(platform::UIGestureRecognizer& recognizer,
                                                        platform::UIGestureRecognizer& other) override;

private:
    GADNativeClickConfirmingViewMonitor() = default;
    void removeRecognizer();

    GADObserverCollection internalNativeAdObservers_;
    std::weak_ptr<platform::UIView> trackedView_;
    std::weak_ptr<GADInternalNativeAd> internalNativeAd_;
    std::shared_ptr<platform::UITapGestureRecognizer> singleTapGestureRecognizer_;
};
