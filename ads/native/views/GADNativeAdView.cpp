/*
 * Ties one ad to the asset views an application supplies and keeps the SDK's own views stacked
 * around them. Outlet setters pass each view to the asset tracker, and setting an ad stores it
 * first, because the media, AdChoices, overlay and watermark updates that follow read from it or
 * its internal ad. Stacking comes after those updates and is repeated on layout and on a change of
 * superview. A separate path, started by notifications from the ad's native ad context, puts a
 * validator overlay in the window and keeps it positioned against this view. Callbacks hold the
 * view weakly, so a late one does nothing once the view is gone.
 */
#include "ads/native/views/GADNativeAdView.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/ui/GADLayoutHelpers.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "ads/native/views/GADAdChoicesView.h"
#include "ads/native/views/GADNativeAdViewContent.h"
#include "ads/native/views/GADNativeAdViewPlacement.h"
#include "ads/native/views/GADNativeAssetNames.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/mraid/GADExpandActionMonitor.h"
#include "ads/render/mraid/GADExpandActionMonitorConfiguration.h"
#include "ads/render/overlay/GADOverlayView.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"

using namespace platform;

namespace {

// Video playback state of an ended video.
constexpr int64_t kVideoPlaybackEnded = 4;
constexpr const char* kGADLoadNativeAdPolicyViolationsAction = "com.zivire.ad.action.received.loadNativeAdPolicyViolations";
constexpr const char* kGADShowValidatorOverlayAction = "com.zivire.ad.action.received.showValidatorOverlay";

}  // namespace

GADNativeAdView::GADNativeAdView(CGRect frame)
    : UIView(frame),
      assetViewTracker_(std::make_shared<GADNativeAssetViewTracker>()),
      nativeAdViewObservers_(std::make_unique<GADObserverCollection>()),
      context_(GADEventContext::make()) {}

// The validator overlay is a subview of the window, so it would stay on screen after this view is
// destroyed unless it is removed here.
GADNativeAdView::~GADNativeAdView() {
    if (nativeValidatorView_) nativeValidatorView_->removeFromSuperview();
    auto ad = nativeAd_ ? nativeAd_->internalNativeAd() : nullptr;
    if (!ad) return;
    // Captures the ad and not the view: the view is already being destroyed and can't be shared
    // any more, so the tracker gets null in its place. The captured pointer keeps the internal ad
    // alive until the block has run.
    GADRunOnMainThread([ad] { GADNativeAdViewTracker::sharedInstance()->removeAdView(nullptr, ad); });
}

std::shared_ptr<GADNativeAdView> GADNativeAdView::self() {
    return std::static_pointer_cast<GADNativeAdView>(sharedView());
}

// The outlet is stored as a plain view. The unchecked cast holds because only setMediaView()
// passes this outlet on, and it accepts nothing but a GADMediaView; adChoicesView() relies on the
// same rule.
std::shared_ptr<GADMediaView> GADNativeAdView::mediaView() const {
    return std::static_pointer_cast<GADMediaView>(mediaView_.lock());
}

std::shared_ptr<GADAdChoicesView> GADNativeAdView::adChoicesView() const {
    return std::static_pointer_cast<GADAdChoicesView>(adChoicesView_.lock());
}

// Does not assign the outlet itself but hands it to the tracker together with the view and the
// asset name. `outlet` must be a member of this object, since the block captures it by reference
// and may run later; locking the weak pointer first ensures that the member still exists when it
// is used. `then` runs after the tracker call, for outlets whose content has to be refreshed.
void GADNativeAdView::setOutlet(std::weak_ptr<UIView>& outlet, const std::shared_ptr<UIView>& view,
                                const char* assetName, void (GADNativeAdView::*then)()) {
    std::weak_ptr<GADNativeAdView> weakSelf = self();
    GADRunOnMainThread([weakSelf, &outlet, view, assetName, then] {
        auto me = weakSelf.lock();
        if (!me) return;
        me->assetViewTracker_->setClickableAssetView(view, assetName, outlet);
        if (then) (me.get()->*then)();
    });
}

void GADNativeAdView::setHeadlineView(const std::shared_ptr<UIView>& view) {
    setOutlet(headlineView_, view, kGADNativeHeadlineAsset);
}
void GADNativeAdView::setCallToActionView(const std::shared_ptr<UIView>& view) {
    setOutlet(callToActionView_, view, kGADNativeCallToActionAsset);
}
void GADNativeAdView::setIconView(const std::shared_ptr<UIView>& view) { setOutlet(iconView_, view, kGADNativeIconAsset); }
void GADNativeAdView::setBodyView(const std::shared_ptr<UIView>& view) { setOutlet(bodyView_, view, kGADNativeBodyAsset); }
void GADNativeAdView::setAdvertiserView(const std::shared_ptr<UIView>& view) {
    setOutlet(advertiserView_, view, kGADNativeAdvertiserAsset);
}
void GADNativeAdView::setStoreView(const std::shared_ptr<UIView>& view) { setOutlet(storeView_, view, kGADNativeStoreAsset); }
void GADNativeAdView::setPriceView(const std::shared_ptr<UIView>& view) { setOutlet(priceView_, view, kGADNativePriceAsset); }
void GADNativeAdView::setImageView(const std::shared_ptr<UIView>& view) { setOutlet(imageView_, view, kGADNativeImageAsset); }
void GADNativeAdView::setStarRatingView(const std::shared_ptr<UIView>& view) {
    setOutlet(starRatingView_, view, kGADNativeStarRatingAsset);
}
// The follow-up update gives the current ad's media to the new view, so this outlet may be
// connected before or after the ad is set.
void GADNativeAdView::setMediaView(const std::shared_ptr<GADMediaView>& view) {
    setOutlet(mediaView_, view, kGADNativeMediaViewAsset, &GADNativeAdView::updateMediaView);
}
void GADNativeAdView::setAdChoicesView(const std::shared_ptr<GADAdChoicesView>& view) {
    setOutlet(adChoicesView_, view, kGADNativeAdChoicesViewAsset, &GADNativeAdView::updateAdChoicesView);
}

// Swaps the ad and brings everything that depends on it up to date. Passing null takes the same
// path: the update methods then find no ad, clear what they had placed and add nothing.
void GADNativeAdView::setNativeAd(const std::shared_ptr<GADNativeAdViewContent>& nativeAd) {
    auto previous = nativeAd_;
    nativeAd_ = nativeAd;
    updateMediaView();
    auto internalAd = nativeAd ? nativeAd->internalNativeAd() : nullptr;
    std::weak_ptr<GADNativeAdView> weakSelf = self();
    // Taken from the saved pointer because nativeAd_ already holds the new ad, and the removal
    // below needs the internal ad that was registered before.
    auto previousInternalAd = previous ? previous->internalNativeAd() : nullptr;
    GADRunOnMainThread([weakSelf, internalAd, hasAd = nativeAd != nullptr, previousInternalAd] {
        auto me = weakSelf.lock();
        if (!me) return;
        if (hasAd) {
            GADNativeAdViewTracker::sharedInstance()->registerAdView(me, me->assetViewTracker_, internalAd);
            me->assetViewTracker_->configureUserInteractionForAssetViews();
        } else if (previousInternalAd) {
            GADNativeAdViewTracker::sharedInstance()->removeAdView(me, previousInternalAd);
        }
    });
    updateAdChoicesView();
    setOverlayView(internalAd ? internalAd->overlayView() : nullptr);
    updateWatermarkView();
    // Has to follow the three updates above, since only views that are already direct subviews can
    // be brought to the front.
    orderViews();
    if (internalAd && internalAd->nativeAdContext()) observeValidatorActions();
}

// Dereferences the ad, its internal ad and the context without checks, so the caller must have
// tested them, as setNativeAd() does. Assigning a new collection destroys the one made for the
// previous ad. The blocks capture the view weakly because the view owns the collection that holds
// them.
void GADNativeAdView::observeValidatorActions() {
    auto context = nativeAd_->internalNativeAd()->nativeAdContext();
    nativeValidatorObservers_ = std::make_unique<GADObserverCollection>();
    std::weak_ptr<GADNativeAdView> weakSelf = self();
    nativeValidatorObservers_->addObserverForName(kGADLoadNativeAdPolicyViolationsAction, context,
                                                  OperationQueue::mainQueue(), [weakSelf](const GADNotification& n) {
                                                      if (auto me = weakSelf.lock()) {
                                                          me->handleLoadPolicyValidatorWithUserInfo(n.userInfo);
                                                      }
                                                  });
    nativeValidatorObservers_->addObserverForName(kGADShowValidatorOverlayAction, context, OperationQueue::mainQueue(),
                                                  [weakSelf](const GADNotification&) {
                                                      if (auto me = weakSelf.lock()) me->handleShowValidator();
                                                  });
}

// Builds a new validator overlay for each load request and drops the previous one. Nothing happens
// without a window, which is to be the overlay's parent, or without a native ad context. If there
// is no validator URL, or the query can't be added to it, the overlay is in place but no page is
// loaded.
void GADNativeAdView::handleLoadPolicyValidatorWithUserInfo(const Value::Dictionary& userInfo) {
    auto currentWindow = window();
    auto internalAd = nativeAd_ ? nativeAd_->internalNativeAd() : nullptr;
    auto context = internalAd ? internalAd->nativeAdContext() : nullptr;
    if (!currentWindow || !context) return;
    const Value* parameters = GADObjectForKeyOfClass(&userInfo, "parameters", Value::Type::Dictionary);
    // Missing parameters become an empty dictionary and not an empty optional. The query loop
    // below dereferences the optional, and layoutSubviews() takes a set value as the sign that
    // there is a validator to position.
    nativeValidatorParameters_ = parameters ? *parameters->asDictionary() : Value::Dictionary{};
    if (nativeValidatorView_) nativeValidatorView_->removeFromSuperview();
    nativeValidatorView_ = GADOverlayView::make(internalAd->context(), context, "validatorHTMLLoaded");
    nativeValidatorView_->setBackgroundColor(UIColor::clear());
    nativeValidatorView_->setOpaque(false);
    nativeValidatorView_->setAccessibilityIdentifier("nativeValidator");
    auto configuration = GADExpandActionMonitorConfiguration::makeWithSwappableView(
        nullptr, nullptr, false, std::make_shared<GADClickProtection>(), Value::Dictionary{});
    internalAd->addMonitor(GADExpandActionMonitor::make(internalAd, nullptr, nativeValidatorView_, configuration));
    std::weak_ptr<GADNativeAdView> weakSelf = self();
    // The validator's own "open.webapp" action hides the overlay and doesn't remove it, so a later
    // show action can reveal the same view without loading it again.
    nativeValidatorObservers_->addObserverForName("com.zivire.ad.action.received.open.webapp", nativeValidatorView_,
                                                  OperationQueue::mainQueue(), [weakSelf](const GADNotification&) {
                                                      if (auto me = weakSelf.lock()) me->handleHideValidator();
                                                  });
    // The overlay must be in the window before its constraints are made, as
    // updateNativeValidatorConstraints() gives up when the two views are in different windows.
    currentWindow->addSubview(nativeValidatorView_);
    updateNativeValidatorConstraints();
    const auto& validatorURL = internalAd->nativeAdFeatures().nativeAdValidatorURL();
    if (!validatorURL) return;
    Value::Dictionary query;
    // Copies string values only; a key that is absent or holds another type is left out of the
    // query.
    for (const char* key : {"violations", "title", "orientation"}) {
        const Value* value = GADObjectForKeyOfClass(&*nativeValidatorParameters_, key, Value::Type::String);
        if (value) query[key] = *value;
    }
    auto url = GADURLByAddingQueryParameters(*validatorURL, query);
    if (!url) return;
    nativeValidatorView_->loadOverlayWebViewWithRequest(URLRequest(*url), userInfo);
    currentWindow->bringSubviewToFront(nativeValidatorView_);
}

void GADNativeAdView::handleShowValidator() {
    if (nativeValidatorView_) nativeValidatorView_->setHidden(false);
}

void GADNativeAdView::handleHideValidator() {
    if (nativeValidatorView_) nativeValidatorView_->setHidden(true);
}

// Rebuilds the constraints from the ad view's present position, as the shifts that keep the
// overlay on screen are fixed numbers that go stale when the view moves. The old set is
// deactivated and cleared before the early return, so none of it lingers. Constraints between two
// views need a common ancestor, hence the test that both are in the same window.
void GADNativeAdView::updateNativeValidatorConstraints() {
    NSLayoutConstraint::deactivateConstraints(validatorConstraints_);
    validatorConstraints_.clear();
    auto currentWindow = window();
    if (!nativeValidatorView_ || !currentWindow || nativeValidatorView_->window() != currentWindow) return;
    validatorConstraints_ = GADNativeAdPolicyValidatorConstraints(nativeValidatorParameters_.value_or(Value::Dictionary{}),
                                                                  nativeValidatorView_, self(),
                                                                  UIScreen::mainScreen()->bounds().size.width);
    NSLayoutConstraint::activateConstraints(validatorConstraints_);
}

// Reports whether a media view is connected only for an ad with video that has not ended: a
// playing video with no media view reports false, while one in state 4 reports nothing. The
// content is handed over in every case, so a view without an ad passes null and clears the media
// view.
void GADNativeAdView::updateMediaView() {
    auto media = mediaView();
    auto content = nativeAd_ ? nativeAd_->mediaContent() : nullptr;
    auto internalContent = content ? content->internalMediaContent() : nullptr;
    auto controller = internalContent ? internalContent->videoController() : nullptr;
    if (nativeAd_ && controller && controller->hasVideoContent() && controller->videoPlaybackState() != kVideoPlaybackEnded) {
        nativeAd_->reportIsMediaContentRendered(media != nullptr);
    }
    if (media) media->setMediaContent(content);
}

// True only if the ad's features allow it and the application's AdChoices view is still alive. The
// outlet is weak, so the answer can change without a setter being called.
bool GADNativeAdView::adChoicesOwnedByApplication() const {
    auto internalAd = nativeAd_ ? nativeAd_->internalNativeAd() : nullptr;
    return internalAd && internalAd->nativeAdFeatures().publisherRenderAdChoicesAllowed() && adChoicesView();
}

// Takes out the old content view, then places the new one either in the application's AdChoices
// view or in a corner of this view.
void GADNativeAdView::updateAdChoicesView() {
    if (auto current = assetViewTracker_->adChoicesContentView()) {
        // Removed only when it is a direct child, so content that sits inside the application's
        // AdChoices view, or has since moved to another parent, is left there.
        if (current->superview().get() == this) current->removeFromSuperview();
    }
    assetViewTracker_->setAdChoicesContentView(nullptr);
    auto content = nativeAd_ ? nativeAd_->adChoicesContentView() : nullptr;
    if (!content) return;
    assetViewTracker_->setAdChoicesContentView(content);
    if (adChoicesOwnedByApplication()) {
        adChoicesView()->setAdChoicesContentView(content);
        return;
    }
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(content);
    auto internalAd = nativeAd_->internalNativeAd();
    // Without an internal ad the position falls back to 0, the top right corner.
    const long position = internalAd ? static_cast<long>(internalAd->nativeAdFeatures().preferredAdChoicesPosition()) : 0;
    setConstraints(GADCornerConstraintsForPosition(self(), content, position));
}

void GADNativeAdView::setConstraints(const NSLayoutConstraint::Array& constraints) {
    removeConstraints(constraints_);
    constraints_ = constraints;
    addConstraints(constraints_);
}

// Passes the content view even when the application placed it; the flag then keeps it from being
// raised.
void GADNativeAdView::orderViews() {
    GADBringNativeAdOverlaysToFront(self(), overlayView_, watermarkView_, assetViewTracker_->adChoicesContentView(),
                                    adChoicesOwnedByApplication());
}

// Setting the same overlay again returns early and keeps its observer and constraints. Otherwise
// the old observer collection is replaced even when the new overlay is null, so the view no longer
// holds a subscription for an overlay it has given up.
void GADNativeAdView::setOverlayView(const std::shared_ptr<GADOverlayView>& overlayView) {
    if (overlayView == overlayView_) return;
    if (overlayView_) overlayView_->removeFromSuperview();
    overlayView_ = overlayView;
    nativeAdViewObservers_ = std::make_unique<GADObserverCollection>();
    if (!overlayView) return;
    addSubview(overlayView);
    setOverlayViewFillConstraints();
    std::weak_ptr<GADNativeAdView> weakSelf = self();
    // When the overlay reports that it was hidden, its fill constraints are made afresh, replacing
    // whatever was put on it in the meantime.
    nativeAdViewObservers_->addObserverForName("com.zivire.ad.overlay.hidden", overlayView, OperationQueue::mainQueue(),
                                               [weakSelf](const GADNotification&) {
                                                   if (auto me = weakSelf.lock()) me->setOverlayViewFillConstraints();
                                               });
}

// Constraints that involve the overlay can be held by this view, as the common ancestor, or by the
// overlay itself, such as a fixed width, so both places are emptied. Matches are gathered first
// and removed together, which keeps the list unchanged while it is being walked.
void GADNativeAdView::removeOverlayConstraints() {
    if (!overlayView_) return;
    NSLayoutConstraint::Array touching;
    for (const auto& constraint : constraints()) {
        if (constraint->firstItem().view() == overlayView_ || constraint->secondItem().view() == overlayView_) {
            touching.push_back(constraint);
        }
    }
    removeConstraints(touching);
    overlayView_->removeConstraints(overlayView_->constraints());
}

// Old constraints must go first and autoresizing must be off, or either could conflict with the
// new ones that tie the overlay to this view.
void GADNativeAdView::setOverlayViewFillConstraints() {
    if (!overlayView_) return;
    removeOverlayConstraints();
    overlayView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    GADFillSuperview(overlayView_);
}

void GADNativeAdView::updateWatermarkView() {
    if (watermarkView_) watermarkView_->removeFromSuperview();
    auto internalAd = nativeAd_ ? nativeAd_->internalNativeAd() : nullptr;
    watermarkView_ = internalAd ? internalAd->watermarkView() : nullptr;
    if (!watermarkView_) return;
    addSubview(watermarkView_);
    GADFillSuperview(watermarkView_);
}

// Until a validator load has stored parameters, the constraint step is skipped. After that, each
// layout pass repositions the overlay. Restacking here also puts the SDK's views back above
// subviews the application added since the last pass.
void GADNativeAdView::layoutSubviews() {
    UIView::layoutSubviews();
    GADPostNotification(kGADAdViewLayoutSubviewsNotification, self());
    if (nativeValidatorParameters_) updateNativeValidatorConstraints();
    orderViews();
}

void GADNativeAdView::didMoveToSuperview() {
    UIView::didMoveToSuperview();
    GADPostNotification(kGADAdViewSuperviewMoveNotification, self());
    orderViews();
}

// The validator follows this view to its new window. When the view leaves its window the overlay
// is taken down but kept, so it returns with the next window. Its constraints are not rebuilt
// here; layoutSubviews() does that.
void GADNativeAdView::didMoveToWindow() {
    UIView::didMoveToWindow();
    if (!nativeValidatorView_) return;
    nativeValidatorView_->removeFromSuperview();
    if (auto currentWindow = window()) currentWindow->addSubview(nativeValidatorView_);
}
