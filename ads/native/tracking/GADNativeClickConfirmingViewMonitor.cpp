/*
 * Attaches a tap recognizer to the one view currently tracked for a native ad and turns its taps
 * into a confirmation notification. Track and untrack notifications for the ad drive the attach
 * and detach steps, and tracking a new view first detaches the recognizer from the old one. The ad
 * and the view are held weakly.
 */
#include "ads/native/tracking/GADNativeClickConfirmingViewMonitor.h"

#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "platform/ui/kit/UIView.h"

using namespace platform;

std::shared_ptr<GADNativeClickConfirmingViewMonitor> GADNativeClickConfirmingViewMonitor::make(
    const std::shared_ptr<GADInternalNativeAd>& ad) {
    std::shared_ptr<GADNativeClickConfirmingViewMonitor> monitor(new GADNativeClickConfirmingViewMonitor());
    monitor->internalNativeAd_ = ad;
    // The monitor owns both the observers and the recognizer, so a strong capture in their
    // callbacks would form a cycle and keep it alive.
    std::weak_ptr<GADNativeClickConfirmingViewMonitor> weak = monitor;
    monitor->internalNativeAdObservers_.addObserverForName(
        kGADNativeAdTrackClickConfirmingViewDid, ad, nullptr, [weak](const GADNotification& n) {
            if (auto self = weak.lock()) self->handleTrackedView(n.userInfoObject<UIView>(kGADClickConfirmingViewKey));
        });
    monitor->internalNativeAdObservers_.addObserverForName(
        kGADNativeAdUntrackClickConfirmingViewDid, ad, nullptr, [weak](const GADNotification& n) {
            if (auto self = weak.lock()) self->handleUntrackedView(n.userInfoObject<UIView>(kGADClickConfirmingViewKey));
        });
    return monitor;
}

GADNativeClickConfirmingViewMonitor::~GADNativeClickConfirmingViewMonitor() { removeRecognizer(); }

void GADNativeClickConfirmingViewMonitor::handleTrackedView(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    removeRecognizer();
    trackedView_ = view;
    auto ad = internalNativeAd_.lock();
    auto tracker = ad ? ad->assetViewTracker() : nullptr;
    // The view counts as covered only when the ad has a registered ad view and the asset tracker
    // knows this view by name. It stays recorded as the tracked view either way, so a later
    // untrack still matches.
    if (ad && tracker && GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad) &&
        tracker->assetNameForView(view.get())) {
        return;
    }
    view->setUserInteractionEnabled(true);
    std::weak_ptr<GADNativeClickConfirmingViewMonitor> weak = shared_from_this();
    singleTapGestureRecognizer_ = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto self = weak.lock()) self->handleTap();
    });
    singleTapGestureRecognizer_->setDelegate(shared_from_this());
    view->addGestureRecognizer(singleTapGestureRecognizer_);
}

void GADNativeClickConfirmingViewMonitor::handleUntrackedView(const std::shared_ptr<UIView>& view) {
    // If B has replaced A, a late untrack for A is ignored and B keeps its recognizer.
    if (!view || view != trackedView_.lock()) return;
    trackedView_.reset();
    removeRecognizer();
}

void GADNativeClickConfirmingViewMonitor::removeRecognizer() {
    if (!singleTapGestureRecognizer_) return;
    // Goes by the recognizer's own view, since trackedView_ may already be cleared or expired when
    // this runs.
    if (auto view = singleTapGestureRecognizer_->view()) view->removeGestureRecognizer(singleTapGestureRecognizer_);
    singleTapGestureRecognizer_.reset();
}

void GADNativeClickConfirmingViewMonitor::handleTap() {
    auto ad = internalNativeAd_.lock();
    if (!ad) return;
    const double interval = ad->confirmationClickTimeInterval();
    // An interval of 2.5 is sent as time_interval; zero or a negative value sends an empty
    // dictionary, so observers must expect the key to be absent.
    if (interval > 0) {
        GADPostNotification(kGADConfirmationClickDid, ad, Value::Dictionary{{"time_interval", Value(interval)}});
    } else {
        GADPostNotification(kGADConfirmationClickDid, ad, Value::Dictionary{});
    }
}

bool GADNativeClickConfirmingViewMonitor::gestureRecognizerShouldRecognizeSimultaneously(UIGestureRecognizer& recognizer,
                                                                                         UIGestureRecognizer& other) {
    // Both recognizers must sit on the tracked view; once it is gone the answer is false.
    auto view = trackedView_.lock();
    return view && recognizer.view() == view && other.view() == view;
}
