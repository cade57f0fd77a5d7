/*
 * Carries a gesture or a media page's click from its source to postUnapprovedClick, where the
 * paths that yield a click end. A track notice puts a fresh set of recognizers on the view, and an
 * untrack notice for that same view takes them off. The handlers lock the ad anew and ask
 * GADNativeAdViewTracker which view shows it, then put together an asset name, a click point and a
 * dictionary of signals. A tap has to search the asset views for its name, whereas a swipe stands
 * for the whole ad view.
 */
#include "ads/native/tracking/GADNativeAdViewMonitor.h"

#include "ads/core/events/GADNativeAdTrackViewNotification.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/devtools/gesture/GADDebugGestureMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "ads/native/views/GADNativeAdAttributionView.h"
#include "ads/native/views/GADNativeAssetNames.h"
#include "ads/native/views/GADNativeViewSignals.h"
#include "ads/native/views/GADTouchGestureRecognizer.h"
#include "ads/render/mraid/GADMRAIDParameters.h"
#include "ads/render/views/GADGestureRecognizer.h"
#include "ads/render/web/GADWebAdView.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UILabel.h"

using namespace platform;
using Dictionary = Value::Dictionary;

namespace {

std::optional<std::string> stringAt(const Dictionary& dictionary, std::string_view key) {
    const Value* value = GADObjectForKeyOfClass(&dictionary, key, Value::Type::String);
    return value ? std::optional<std::string>(value->stringValue()) : std::nullopt;
}

// The candidate in front: a view inside the other wins; otherwise the one under the front-most
// subview of their nearest common ancestor.
std::shared_ptr<UIView> frontmost(const std::shared_ptr<UIView>& winner, const std::shared_ptr<UIView>& candidate,
                                  const UIView& adView) {
    // isDescendantOfView also holds for the view itself, so one view registered under two names
    // settles here, without a climb.
    if (candidate->isDescendantOfView(winner.get())) return candidate;
    if (winner->isDescendantOfView(candidate.get())) return winner;
    std::shared_ptr<UIView> ancestor = winner->superview();
    // Climbs from the winner until an ancestor also holds the candidate, but no higher than the ad
    // view. With the winner in a header box and the candidate in a footer box, both children of
    // one container, it stops at the container.
    while (ancestor && !candidate->isDescendantOfView(ancestor.get()) && ancestor.get() != &adView) {
        ancestor = ancestor->superview();
    }
    if (!ancestor) return winner;
    const auto& subviews = ancestor->subviews();
    // Subviews are ordered back to front, so the reverse walk meets the front one first: for
    // [header, footer] the view in the footer wins. If neither is found, the earlier winner stays.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (winner->isDescendantOfView(it->get())) return winner;
        if (candidate->isDescendantOfView(it->get())) return candidate;
    }
    return winner;
}

Dictionary merged(Dictionary base, const Dictionary& extra) {
    GADDictionaryDeepMerge(base, extra);
    return base;
}

void postUnapprovedClick(const std::shared_ptr<GADInternalNativeAd>& ad, Dictionary userInfo,
                         const std::shared_ptr<UIView>& tappedView) {
    GADUserInfoObjects objects;
    if (tappedView) objects[kGADTappedAssetViewKey] = tappedView;
    GADPostNotification(kGADNativeAdUnapprovedClickDid, ad, userInfo, objects);
}

}  // namespace

std::shared_ptr<GADNativeAdViewMonitor> GADNativeAdViewMonitor::make(
    const std::shared_ptr<GADInternalNativeAd>& ad, bool handlesClicks,
    const std::shared_ptr<GADMediaContentDisplaying>& mediaContent,
    const std::shared_ptr<GADViewVisibilityMonitor>& viewVisibilityMonitor, const Dictionary& adConfiguration) {
    std::shared_ptr<GADNativeAdViewMonitor> monitor(new GADNativeAdViewMonitor());
    monitor->internalNativeAd_ = ad;
    monitor->handlesClicks_ = handlesClicks;
    monitor->mediaContent_ = mediaContent;
    monitor->viewVisibilityMonitor_ = viewVisibilityMonitor;
    monitor->adUnitID_ = stringAt(adConfiguration, "initial_ad_unit_id");
    monitor->debugDialogString_ = stringAt(adConfiguration, "debug_dialog_string");
    monitor->debugDialogEnabled_ = !GADBoolForKey(&adConfiguration, "debug_dialog_disabled");
    // Keeps just the four direction bits: 19 becomes 3, right and left, while 16 becomes 0, which
    // leaves swipes off.
    monitor->swipeGestureDirection_ =
        static_cast<unsigned>(GADIntegerForKey(&adConfiguration, "swipe_gesture_direction", 0)) & 0xF;
    monitor->allowSimultaneousGestures_ = GADSettings::sharedInstance()->boolForKey("native_simultaneous_gesture_recognizer");
    // This comes last: it needs a shared_ptr to own the monitor already, for shared_from_this, and
    // it reads handlesClicks_ and mediaContent_ set above.
    monitor->observe(ad);
    return monitor;
}

GADNativeAdViewMonitor::~GADNativeAdViewMonitor() { removeRecognizers(); }

void GADNativeAdViewMonitor::observe(const std::shared_ptr<GADInternalNativeAd>& ad) {
    std::weak_ptr<GADNativeAdViewMonitor> weak = shared_from_this();
    observers_.addObserverForName(kGADNativeAdTrackViewNotification, ad, nullptr, [weak](const GADNotification& n) {
        if (auto self = weak.lock()) self->handleTrackedView(n.userInfoObject<UIView>("view"));
    });
    observers_.addObserverForName(kGADNativeAdUntrackViewNotification, ad, nullptr, [weak](const GADNotification& n) {
        if (auto self = weak.lock()) self->handleUntrackedView(n.userInfoObject<UIView>("view"));
    });
    observers_.addObserverForName(kGADNativeAdCustomClickGestureDid, ad, OperationQueue::mainQueue(),
                                  [weak](const GADNotification& n) {
                                      if (auto self = weak.lock()) self->handleCustomClickGesture(n.userInfo);
                                  });
    auto content = mediaContent_.lock();
    // The media view is looked at once, here: a web view that replaces it later is not observed.
    // With handlesClicks_ false, video clicks are left alone just as taps are.
    auto webView = content ? std::dynamic_pointer_cast<GADWebAdView>(content->mediaView()) : nullptr;
    if (handlesClicks_ && webView) {
        // handleTap reads this flag to drop taps on the video, so that one touch is not posted by
        // both the page and the recognizer.
        hasMediaContentObserver_ = true;
        observers_.addObserverForName("com.zivire.ad.action.received.videoClicked", webView, OperationQueue::mainQueue(),
                                      [weak](const GADNotification& n) {
                                          auto self = weak.lock();
                                          if (!self) return;
                                          const Value* parameters = GADObjectForKeyOfClass(
                                              &n.userInfo.dictionary(), "parameters", Value::Type::Dictionary);
                                          self->handleMediaViewClick(parameters ? *parameters->asDictionary()
                                                                                : Dictionary{});
                                      });
    }
}

void GADNativeAdViewMonitor::handleTrackedView(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    // The last view's recognizers go first; tracking twice would otherwise leave the older set on
    // a view with nothing here to remove it.
    removeRecognizers();
    trackedView_ = view;
    // UIKit delivers no touches to a view with interaction off, so the recognizers would stay
    // silent.
    view->setUserInteractionEnabled(true);
    std::weak_ptr<GADNativeAdViewMonitor> weak = shared_from_this();
    singleTap_ = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer& r) {
        if (auto self = weak.lock()) self->handleTap(r);
    });
    singleTap_->setDelegate(shared_from_this());
    if (swipeGestureDirection_ != 0) {
        swipeGestureRecognizer_ = std::make_shared<UISwipeGestureRecognizer>([weak](UIGestureRecognizer& r) {
            if (auto self = weak.lock()) self->handleSwipe(r);
        });
        swipeGestureRecognizer_->setDirection(swipeGestureDirection_);
        swipeGestureRecognizer_->setDelegate(shared_from_this());
        view->addGestureRecognizer(swipeGestureRecognizer_);
    }
    touchGestureRecognizer_ = std::make_shared<GADGestureRecognizer>();
    touchGestureRecognizer_->setDelegate(shared_from_this());
    // Has no action of its own here: handleSwipe and handleCustomClickGesture read the touch
    // timing from it.
    touchEventGestureRecognizer_ = std::make_shared<GADTouchGestureRecognizer>();
    touchEventGestureRecognizer_->setDelegate(shared_from_this());
    view->addGestureRecognizer(singleTap_);
    view->addGestureRecognizer(touchGestureRecognizer_);
    view->addGestureRecognizer(touchEventGestureRecognizer_);
    auto ad = internalNativeAd_.lock();
    if (debugDialogEnabled_ && ad) handleDebugDialog(ad, view);
    if (viewVisibilityMonitor_) viewVisibilityMonitor_->setView(view);
    if (ad && ad->rootViewControllerProvider()) ad->rootViewControllerProvider()->updateView(view);
}

void GADNativeAdViewMonitor::handleDebugDialog(const std::shared_ptr<GADInternalNativeAd>& ad,
                                               const std::shared_ptr<UIView>& view) {
    // One debug monitor serves the ad through all its views: the first track creates it and hands
    // it to the ad, later ones just point it at the new view.
    if (debugGestureMonitor_) {
        debugGestureMonitor_->setView(view);
        return;
    }
    debugGestureMonitor_ = GADDebugGestureMonitor::make(ad, view, adUnitID_, debugDialogString_);
    ad->addMonitor(debugGestureMonitor_);
}

void GADNativeAdViewMonitor::handleUntrackedView(const std::shared_ptr<UIView>& view) {
    // When an ad moves from one view to another, a late notice about the old view must not strip
    // the new one. A notice without a view does nothing either.
    if (!view || view != trackedView_.lock()) return;
    removeRecognizers();
    trackedView_.reset();
    if (debugGestureMonitor_) debugGestureMonitor_->setView(nullptr);
    if (viewVisibilityMonitor_) viewVisibilityMonitor_->setView(nullptr);
}

void GADNativeAdViewMonitor::removeRecognizers() {
    auto remove = [](auto& recognizer) {
        if (!recognizer) return;
        // The view is taken from the recognizer, not from trackedView_, so this does not depend on
        // what trackedView_ holds by now. The reset makes a second call a no-op.
        if (auto view = recognizer->view()) view->removeGestureRecognizer(recognizer);
        recognizer.reset();
    };
    remove(singleTap_);
    remove(swipeGestureRecognizer_);
    remove(touchGestureRecognizer_);
    remove(touchEventGestureRecognizer_);
}

void GADNativeAdViewMonitor::handleTap(UIGestureRecognizer& recognizer) {
    auto ad = internalNativeAd_.lock();
    if (!handlesClicks_ || !ad) return;
    // The registry, not trackedView_, says which view shows the ad; a tap that comes when the pair
    // has gone is dropped.
    auto adView = GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad);
    if (!adView) return;
    const CGPoint point = recognizer.locationInView(adView.get());
    auto tracker = ad->assetViewTracker();
    GADNativeAssetViewTracker::NamedViews assets;
    std::shared_ptr<UIView> adChoices;
    std::set<std::string> nonclickable;
    // Without an asset tracker the collections stay empty, and the tap goes to the ad view as a
    // whole.
    if (tracker) {
        assets = tracker->assetViews();
        adChoices = tracker->adChoicesContentView();
        nonclickable = tracker->nonclickableAssetNames();
    }

    std::optional<std::string> name;
    std::shared_ptr<UIView> tapped;
    if (adChoices && !adChoices->isHidden() &&
        CGRectContainsPoint(adChoices->convertRectToView(adChoices->bounds(), adView.get()), point)) {
        // The AdChoices view is tested before the assets and wins even where one overlaps it. If
        // it is nonclickable the tap ends here and doesn't fall through to what lies beneath.
        if (nonclickable.contains(kGADNativeAdChoicesViewAsset)) return;
        name = kGADNativeAdChoicesViewAsset;
        tapped = adChoices;
        if (auto badge = std::dynamic_pointer_cast<GADNativeAdAttributionView>(adChoices)) {
            const CGPoint inBadge = adView->convertPointToView(point, badge.get());
            // Everything in the badge outside the icon counts as text: with an icon frame of
            // 0,0,15,15 a tap at 5,5 is the icon's and one at 20,5 the text's.
            if (CGRectContainsPoint(badge->iconView()->frame(), inBadge)) {
                name = kGADNativeAdChoicesIconAsset;
                tapped = badge->iconView();
            } else {
                name = kGADNativeAdChoicesTextAsset;
                tapped = badge->textView();
            }
        }
    } else {
        std::shared_ptr<UIView> winner;
        for (const auto& [assetName, view] : assets) {
            if (assetName == kGADNativeAdChoicesViewAsset || view->isHidden()) continue;
            // A frame is in the superview's coordinates, so the conversion starts from the
            // superview; a view without one has its frame compared as it stands.
            const CGRect frame = view->superview() ? view->superview()->convertRectToView(view->frame(), adView.get())
                                                   : view->frame();
            if (!CGRectContainsPoint(frame, point)) continue;
            winner = winner ? frontmost(winner, view, *adView) : view;
        }
        name = winner && tracker ? tracker->assetNameForView(winner.get()) : std::nullopt;
        // A tap on no asset, or on a view the tracker has no name for, counts as a tap on the
        // whole ad view.
        if (!name) {
            name = kGADNativeAdViewAsset;
            tapped = adView;
        } else {
            tapped = winner;
        }
    }
    if (GADIsVideoMediaViewAssetName(*name)) {
        auto content = mediaContent_.lock();
        // The media page reports its own clicks.
        if (hasMediaContentObserver_ || !content || !content->mediaView()) return;
    }
    // A tap on a nonclickable asset is dropped, not passed on to the ad view; the badge's icon and
    // text names are checked here too.
    if (nonclickable.contains(*name)) return;
    Dictionary environment = merged(GADNativeAdViewSignalDictionary(adView, assets, adChoices, ad),
                                    GADClickPointSignalDictionary(name, point));
    postUnapprovedClick(ad, {{kGADTappedAssetNameKey, Value(*name)}, {kGADClickEnvironmentKey, Value(std::move(environment))}},
                        tapped);
}

// handlesClicks_ is not consulted: swipes are reported even when an adapter attributes the taps. A
// swipe belongs to no single asset, so it goes out under the ad view's name, marked as a custom
// gesture and with no tapped view.
void GADNativeAdViewMonitor::handleSwipe(UIGestureRecognizer& recognizer) {
    auto ad = internalNativeAd_.lock();
    if (!ad) return;
    auto adView = GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad);
    if (!adView) return;
    const CGPoint point = recognizer.locationInView(adView.get());
    Dictionary environment = GADNativeAdViewSignalsForNativeAd(ad);
    GADDictionaryDeepMerge(environment, GADClickPointSignalDictionary(kGADNativeAdViewAsset, point));
    GADDictionaryDeepMerge(environment, GADTouchTimingSignalDictionary(touchEventGestureRecognizer_.get()));
    postUnapprovedClick(ad,
                        {{kGADClickTypeKey, Value(kGADNativeClickTypeCustomGesture)},
                         {kGADTappedAssetNameKey, Value(kGADNativeAdViewAsset)},
                         {kGADClickEnvironmentKey, Value(std::move(environment))}},
                        nullptr);
}

// Unlike a tap, this click goes out even when the registry knows no view for the ad: the signals
// are then built from a null view and no assets. No position is read from the notice, hence
// CGPointZero.
void GADNativeAdViewMonitor::handleCustomClickGesture(const Dictionary& userInfo) {
    auto ad = internalNativeAd_.lock();
    if (!ad) return;
    auto adView = GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad);
    auto tracker = ad->assetViewTracker();
    const auto name = stringAt(userInfo, kGADTappedAssetNameKey);
    Dictionary environment =
        GADNativeAdViewSignalDictionary(adView, adView && tracker ? tracker->assetViews() : GADNativeAssetViewTracker::NamedViews{},
                                        adView && tracker ? tracker->adChoicesContentView() : nullptr, ad);
    GADDictionaryDeepMerge(environment, GADClickPointSignalDictionary(name, CGPointZero));
    GADDictionaryDeepMerge(environment, GADTouchTimingSignalDictionary(touchEventGestureRecognizer_.get()));
    Dictionary out{{kGADClickEnvironmentKey, Value(std::move(environment))}};
    // Type and asset name are passed on as they came, and left out when the notice gave none.
    if (auto type = userInfo.find(kGADClickTypeKey); type != userInfo.end()) out[kGADClickTypeKey] = type->second;
    if (name) out[kGADTappedAssetNameKey] = Value(*name);
    postUnapprovedClick(ad, std::move(out), nullptr);
}

void GADNativeAdViewMonitor::handleMediaViewClick(const Dictionary& parameters) {
    auto ad = internalNativeAd_.lock();
    auto content = mediaContent_.lock();
    if (!ad || !content) return;
    auto mediaView = content->mediaView();
    if (!mediaView) {
        GADLogErrorEventWithFormat(ad->context(),
                                   "Error handling video click on native ad object whose media view doesn't exist.");
        return;
    }
    auto superview = mediaView->superview();
    auto adView = GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad);
    auto tracker = ad->assetViewTracker();
    // The name is looked up by the superview, because the registered asset view is the one around
    // the media view, not the media view itself.
    std::optional<std::string> name = superview && tracker ? tracker->assetNameForView(superview.get()) : std::nullopt;
    if (!name) {
        // Only a custom native ad may go on without a registered asset, under the custom video
        // name; for other ads the click is dropped.
        if (ad->publicAdClass() != kGADCustomNativeAdPublicClassName) return;
        name = kGADNativeCustomVideoMediaViewAsset;
    }
    // The touch is read in the media view's coordinates, then converted to the ad view's, the
    // space handleTap uses. With the media view's origin at 10,50 in the ad view and no scaling,
    // 5,5 becomes 15,55. A missing coordinate counts as 0.
    const CGPoint inMedia =
        CGPointMake(GADMRAIDParameterDouble(&parameters, "touchX", 0), GADMRAIDParameterDouble(&parameters, "touchY", 0));
    const CGPoint point = mediaView->convertPointToView(inMedia, adView.get());
    GADNativeAssetViewTracker::NamedViews assets;
    std::shared_ptr<UIView> adChoices;
    if (adView && tracker) {
        assets = tracker->assetViews();
        adChoices = tracker->adChoicesContentView();
    }
    Dictionary environment = merged(GADNativeAdViewSignalDictionary(adView, assets, adChoices, ad),
                                    GADClickPointSignalDictionary(name, point));
    postUnapprovedClick(ad, {{kGADTappedAssetNameKey, Value(*name)}, {kGADClickEnvironmentKey, Value(std::move(environment))}},
                        superview);
}

bool GADNativeAdViewMonitor::gestureRecognizerShouldRecognizeSimultaneously(UIGestureRecognizer& recognizer,
                                                                            UIGestureRecognizer& other) {
    // Without the setting, gestures run together just when both recognizers sit on one view, which
    // lets the tap, swipe and touch recognizers put on by handleTrackedView work side by side. A
    // recognizer that is on no view is refused.
    if (allowSimultaneousGestures_) return true;
    auto view = recognizer.view();
    return view && view == other.view();
}
