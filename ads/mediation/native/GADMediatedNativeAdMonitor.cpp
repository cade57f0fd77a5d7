/*
 * Listens for notifications from two senders, the SDK's ad and the adapter's object, and passes
 * each event on to the other side. make() builds the monitor, registers the observers and hands
 * the monitor to the internal ad. The monitor refers to both ads weakly, except that it holds the
 * adapter's object strongly while a view is tracked. Events going to the adapter end in a guarded
 * call to an optional method, and those coming from it are posted again under the SDK's names.
 * Video events are posted on the media content's video controller instead of the ad.
 */
#include "ads/mediation/native/GADMediatedNativeAdMonitor.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADNativeAdTrackViewNotification.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/mediation/native/GADMediatedNativeAdCalls.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAdNotificationSource.h"
#include "ads/mediation/render/GADMediationNotifications.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/tracking/GADAssetViewsObject.h"
#include "ads/native/tracking/GADNativeAdViewMonitor.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "platform/ui/kit/UIView.h"

using platform::UIView;

namespace {

GADMediatedUnifiedNativeAd::AssetViews assetViewsAt(const GADNotification& notification, const char* key) {
    // A notification without this entry gives an empty list, so the adapter can always iterate
    // what it receives.
    auto views = notification.userInfoObject<GADAssetViewsObject>(key);
    return views ? views->views() : GADMediatedUnifiedNativeAd::AssetViews{};
}

}  // namespace

std::shared_ptr<GADMediatedNativeAdMonitor> GADMediatedNativeAdMonitor::make(
    const std::shared_ptr<GADInternalNativeAd>& internalNativeAd,
    const std::shared_ptr<GADMediatedUnifiedNativeAd>& mediatedNativeAd, bool adapterHandlesImpressions,
    bool adapterHandlesClicks) {
    // The constructor is private, so std::make_shared cannot be used. The shared pointer must
    // exist before observe() runs, because weak_from_this() is empty until then and every handler
    // would silently do nothing.
    std::shared_ptr<GADMediatedNativeAdMonitor> monitor(new GADMediatedNativeAdMonitor());
    // Both ads are set before observing starts, so a notification that arrives at once already
    // finds them.
    monitor->internalNativeAd_ = internalNativeAd;
    monitor->mediatedNativeAd_ = mediatedNativeAd;
    monitor->observe(internalNativeAd, mediatedNativeAd, adapterHandlesImpressions, adapterHandlesClicks);
    // The internal ad keeps the monitor while the monitor holds the ad weakly, which avoids an
    // ownership cycle. With a null ad only the returned pointer keeps the monitor alive.
    if (internalNativeAd) internalNativeAd->addMonitor(monitor);
    return monitor;
}

// Reports the release of a view that was still tracked when the monitor ended. After a normal
// untrack both members are empty, so the adapter is not told a second time. If the view itself is
// already gone, nothing is sent.
GADMediatedNativeAdMonitor::~GADMediatedNativeAdMonitor() {
    std::shared_ptr<UIView> view = trackedView_.lock();
    std::shared_ptr<GADMediatedUnifiedNativeAd> ad = adWhileTracked_;
    if (!view || !ad) return;
    // Captures the ad and the view by value and not the monitor, which may no longer exist when
    // the block runs on the main thread.
    GADRunOnMainThread([ad, view] {
        GADCallAdapter([&] {
            if (ad->implementsDidUntrackView()) ad->didUntrackView(view);
        });
    });
}

void GADMediatedNativeAdMonitor::observe(const std::shared_ptr<GADInternalNativeAd>& internalNativeAd,
                                         const std::shared_ptr<GADMediatedUnifiedNativeAd>& mediatedNativeAd,
                                         bool adapterHandlesImpressions, bool adapterHandlesClicks) {
    // The observers belong to the monitor, so a strong capture would make it keep itself alive.
    // Locking the weak pointer in each callback also holds the monitor until its handler returns.
    std::weak_ptr<GADMediatedNativeAdMonitor> weakSelf = weak_from_this();
    auto on = [weakSelf](void (GADMediatedNativeAdMonitor::*handler)()) {
        return [weakSelf, handler](const GADNotification&) {
            if (auto self = weakSelf.lock()) ((*self).*handler)();
        };
    };
    auto withNotification = [weakSelf](void (GADMediatedNativeAdMonitor::*handler)(const GADNotification&)) {
        return [weakSelf, handler](const GADNotification& notification) {
            if (auto self = weakSelf.lock()) ((*self).*handler)(notification);
        };
    };
    // Only one of the two impression observers is registered, so an impression is not taken from
    // both sides. The sender differs too: the adapter's object when the adapter counts, the
    // internal ad when the SDK does. Clicks below follow the same pattern, independently of this
    // choice, so an adapter may handle one and not the other.
    if (adapterHandlesImpressions) {
        observers_.addObserverForName(kGADMediationAdapterImpressionNotification, mediatedNativeAd, nullptr,
                                      on(&GADMediatedNativeAdMonitor::handleThirdPartyImpressionEvent));
    } else {
        observers_.addObserverForName(kGADAdImpressionDid, internalNativeAd, nullptr,
                                      on(&GADMediatedNativeAdMonitor::handleFirstPartyImpressionEvent));
    }
    if (adapterHandlesClicks) {
        observers_.addObserverForName(kGADMediatedNativeClickDid, mediatedNativeAd, nullptr,
                                      on(&GADMediatedNativeAdMonitor::handleThirdPartyClickEvent));
    } else {
        observers_.addObserverForName(kGADNativeAdUnapprovedClickDid, internalNativeAd, nullptr,
                                      withNotification(&GADMediatedNativeAdMonitor::handleFirstPartyClickEvent));
    }
    using Handler = void (GADMediatedNativeAdMonitor::*)();
    // The adapter's object is the sender of these screen events; the handlers post them again for
    // the internal ad.
    const std::pair<const char*, Handler> screenEvents[] = {
        {kGADMediatedNativePresentWill, &GADMediatedNativeAdMonitor::handleWillPresentScreenEvent},
        {kGADMediatedNativeDismissWill, &GADMediatedNativeAdMonitor::handleWillDismissScreenEvent},
        {kGADMediatedNativeDismissDid, &GADMediatedNativeAdMonitor::handleDidDismissScreenEvent},
    };
    for (const auto& [name, handler] : screenEvents) observers_.addObserverForName(name, mediatedNativeAd, nullptr, on(handler));
    observers_.addObserverForName(kGADNativeAdTrackViewNotification, internalNativeAd, nullptr,
                                  withNotification(&GADMediatedNativeAdMonitor::handleTrackViewNotification));
    observers_.addObserverForName(kGADNativeAdUntrackViewNotification, internalNativeAd, nullptr,
                                  withNotification(&GADMediatedNativeAdMonitor::handleUntrackViewNotification));
    // Asked once, at creation. If the answer is false, empty or an exception, no video observers
    // are registered for this monitor's lifetime. Registrations that do not depend on video must
    // stay above this return.
    if (!GADAskMediatedNativeAd(mediatedNativeAd, &GADMediatedUnifiedNativeAd::hasVideoContent).value_or(false)) return;
    const std::pair<const char*, Handler> videoEvents[] = {
        {kGADMediatedNativePlayVideoDid, &GADMediatedNativeAdMonitor::handleMediatedNativeAdDidPlayVideo},
        {kGADMediatedNativePauseVideoDid, &GADMediatedNativeAdMonitor::handleMediatedNativeAdDidPauseVideo},
        {kGADMediatedNativeEndVideoDid, &GADMediatedNativeAdMonitor::handleMediatedNativeAdDidEndVideoPlayback},
        {kGADMediatedNativeMuteVideoDid, &GADMediatedNativeAdMonitor::handleMediatedNativeAdDidMuteVideo},
        {kGADMediatedNativeUnmuteVideoDid, &GADMediatedNativeAdMonitor::handleMediatedNativeAdDidUnmuteVideo},
    };
    for (const auto& [name, handler] : videoEvents) observers_.addObserverForName(name, mediatedNativeAd, nullptr, on(handler));
}

std::shared_ptr<platform::UIViewController> GADMediatedNativeAdMonitor::presentingViewController() const {
    auto ad = internalNativeAd_.lock();
    // The conditional yields a temporary shared pointer, and binding it to a const reference keeps
    // it alive to the end of the function.
    const auto& provider = ad ? ad->rootViewControllerProvider() : nullptr;
    return provider ? provider->publisherProvidedViewControllerOrTopViewController() : nullptr;
}

void GADMediatedNativeAdMonitor::postOnMainThread(const char* name) const {
    // Once the internal ad is gone there is no sender to post for, so the event is dropped.
    if (auto ad = internalNativeAd_.lock()) GADPostNotificationOnMainThread(name, ad);
}

// Without the native page, which confirms our own native ads' events, nothing else would tell the
// ad's delegate of an impression or a click the SDK counted for the adapter.
void GADMediatedNativeAdMonitor::handleFirstPartyImpressionEvent() {
    // Posted before the adapter is looked up, so the SDK's side hears of the impression even when
    // the adapter's object is gone.
    postOnMainThread(kGADAdImpressionRecordDid);
    auto ad = mediatedNativeAd_.lock();
    if (!ad) return;
    GADCallAdapter([&] {
        // The implements check is the adapter's code as well, so it stays inside the guarded call.
        if (ad->implementsDidRecordImpression()) ad->didRecordImpression();
    });
}

// The adapter reported this impression itself, so it is not called back. The ad is locked once,
// which keeps it alive across both posts and makes it the sender of each.
void GADMediatedNativeAdMonitor::handleThirdPartyImpressionEvent() {
    auto ad = internalNativeAd_.lock();
    if (!ad) return;
    GADPostNotification(kGADOnePixelImpressionNotification, ad);
    GADPostNotificationOnMainThread(kGADAdImpressionRecordDid, ad);
}

void GADMediatedNativeAdMonitor::handleFirstPartyClickEvent(const GADNotification& notification) {
    GADPostNotification(kGADClickNotification, internalNativeAd_.lock());
    postOnMainThread(kGADAdClickRecordDid);
    auto ad = mediatedNativeAd_.lock();
    if (!ad) return;
    // The name is taken only if it is a string. A missing or differently typed entry becomes an
    // empty name, and the click is still reported to the adapter.
    const platform::Value* name = GADObjectForKeyOfClass(&notification.userInfo.dictionary(), kGADTappedAssetNameKey,
                                                         platform::Value::Type::String);
    const std::string assetName = name ? name->stringValue() : std::string();
    auto tappedView = notification.userInfoObject<UIView>(kGADTappedAssetViewKey);
    auto viewController = presentingViewController();
    GADCallAdapter([&] {
        if (ad->implementsDidRecordClick()) ad->didRecordClickOnAssetWithName(assetName, tappedView, viewController);
    });
}

void GADMediatedNativeAdMonitor::handleThirdPartyClickEvent() {
    // exchange() sets the flag and returns its old value in one step. If two threads report a
    // click together, one gets false and goes on while the other gets true and returns; a separate
    // read and write could let both through. The flag is not reset, so later reports are ignored
    // too.
    if (clickEventReceived_.exchange(true)) return;
    auto ad = internalNativeAd_.lock();
    if (!ad) return;
    GADPostNotification(kGADClickNotification, ad);
    GADPostNotificationOnMainThread(kGADAdClickRecordDid, ad);
}

void GADMediatedNativeAdMonitor::handleWillPresentScreenEvent() { postOnMainThread(kGADAdPresentWillNotification); }

void GADMediatedNativeAdMonitor::handleWillDismissScreenEvent() {
    postOnMainThread(kGADPresenterDismissWillNotification);
}

void GADMediatedNativeAdMonitor::handleDidDismissScreenEvent() { postOnMainThread(kGADPresenterDismissDidNotification); }

// Records what is being tracked, then tells the adapter. The lock covers only the two members and
// is released before the adapter's code runs.
void GADMediatedNativeAdMonitor::handleTrackViewNotification(const GADNotification& notification) {
    auto view = notification.userInfoObject<UIView>("view");
    auto ad = mediatedNativeAd_.lock();
    {
        std::lock_guard guard(lock_);
        trackedView_ = view;
        // The strong reference lets the destructor still reach the adapter's object if the ad goes
        // away while the view is registered. A null view means nothing is tracked, so the hold is
        // dropped.
        adWhileTracked_ = view ? ad : nullptr;
    }
    if (!ad) return;
    const auto clickable = assetViewsAt(notification, kGADNativeAdClickableAssetViewsKey);
    const auto nonclickable = assetViewsAt(notification, kGADNativeAdNonclickableAssetViewsKey);
    auto viewController = presentingViewController();
    bool rendered = false;
    GADCallAdapter([&] {
        if (!ad->implementsDidRenderInView()) return;
        ad->didRenderInView(view, clickable, nonclickable, viewController);
        // Reached only if the call returned normally. When the method is not implemented or
        // throws, the flag stays false and the notice below is not posted.
        rendered = true;
    });
    if (!rendered) return;
    if (auto internalAd = internalNativeAd_.lock()) GADPostNotification(kGADMediatedNativeDidRenderInViewDid, internalAd);
}

void GADMediatedNativeAdMonitor::handleUntrackViewNotification(const GADNotification& notification) {
    auto view = notification.userInfoObject<UIView>("view");
    // Takes the strong reference out of the member under the lock but releases it only when the
    // function returns. If it is the last owner, the object must survive until didUntrackView()
    // has finished, and the weak pointer locked below depends on it.
    std::shared_ptr<GADMediatedUnifiedNativeAd> kept;
    {
        std::lock_guard guard(lock_);
        trackedView_.reset();
        kept = std::move(adWhileTracked_);
    }
    auto ad = mediatedNativeAd_.lock();
    if (!ad) return;
    GADCallAdapter([&] {
        if (ad->implementsDidUntrackView()) ad->didUntrackView(view);
    });
}

// Walks from the ad to its assets, media content and controller, giving null as soon as one is
// missing. Asking can create the media content and the controller, and it refreshes the
// controller's video flag from the adapter.
std::shared_ptr<GADAdVideoController> GADMediatedNativeAdMonitor::internalVideoController() const {
    auto ad = internalNativeAd_.lock();
    auto assets = ad ? ad->assets() : nullptr;
    auto content = assets ? assets->mediaContent() : nullptr;
    return content ? content->videoController() : nullptr;
}

void GADMediatedNativeAdMonitor::postVideoEvent(const char* name) const {
    // Posted with the controller as sender, so an observer registered for the internal ad does not
    // match it. Unlike the screen events it makes no hop to the main thread.
    if (auto controller = internalVideoController()) GADPostNotification(name, controller);
}

// This handler and the four after it only translate the event's name, and they are registered only
// if the adapter reported video when the monitor was made.
void GADMediatedNativeAdMonitor::handleMediatedNativeAdDidPlayVideo() { postVideoEvent(kGADVideoPlayDidNotification); }

void GADMediatedNativeAdMonitor::handleMediatedNativeAdDidPauseVideo() { postVideoEvent(kGADVideoPauseDidNotification); }

void GADMediatedNativeAdMonitor::handleMediatedNativeAdDidEndVideoPlayback() {
    postVideoEvent(kGADVideoEndedDidNotification);
}

void GADMediatedNativeAdMonitor::handleMediatedNativeAdDidMuteVideo() { postVideoEvent(kGADVideoMutedDidNotification); }

void GADMediatedNativeAdMonitor::handleMediatedNativeAdDidUnmuteVideo() {
    postVideoEvent(kGADVideoUnmutedDidNotification);
}
