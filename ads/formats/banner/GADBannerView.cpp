/*
 * Wraps an inner banner view that does the loading, and keeps three sizes in step: the ad size
 * asked for, this view's frame and the size the inner view holds. A frame or bounds change becomes
 * a new ad size, a new ad size sets the frame and may reload the last request, and a received ad
 * can change both. The flag settingFrameForAdSize_ stops the view's own frame changes from coming
 * back as new sizes. Events from the inner view are passed on to weakly held delegates with this
 * view as the sender.
 */
#include "ads/formats/banner/GADBannerView.h"

#include <cmath>

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "platform/core/DispatchQueue.h"

namespace {

// Whole points, halves toward zero.
double roundedDimension(double value) {
    // std::round takes halves away from zero, so a distance of exactly 0.5 marks a half: 50.5
    // rounds to 51 and is cut to 50, while 50.6 stays 51.
    const double rounded = std::round(value);
    return std::fabs(rounded - value) == 0.5 ? std::trunc(value) : rounded;
}

// Compares in whole points so that fractions from layout, such as 320.3 against 320, do not count
// as a new size.
bool sameRoundedSize(platform::CGSize a, platform::CGSize b) {
    return roundedDimension(a.width) == roundedDimension(b.width) &&
           roundedDimension(a.height) == roundedDimension(b.height);
}

}  // namespace

std::shared_ptr<GADBannerView> GADBannerView::make(const GADAdSize& adSize, platform::CGPoint origin) {
    GADLogPublicAPICall("-[GADBannerView initWithAdSize:origin:]", nullptr);
    // Set up in two steps because the inner view's delegate and the observers need a weak pointer
    // to the view, which exists once a shared pointer owns it.
    std::shared_ptr<GADBannerView> view(new GADBannerView(adSize, origin));
    commonInit(view);
    return view;
}

void GADBannerView::commonInit(const std::shared_ptr<GADBannerView>& view) {
    view->bannerView_ = std::make_shared<GADInternalBannerView>(
        view->adSize_, platform::CGPoint{0, 0}, std::weak_ptr<GADInternalBannerViewDelegate>(view));
    view->bannerView_->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                           platform::UIViewAutoresizingFlexibleHeight);
    view->addSubview(view->bannerView_);
    view->setBackgroundColor(platform::UIColor::colorWithWhite(0, 0));
    view->setClipsToBounds(true);
    // The view owns its observations, so a strong capture would keep it alive for good.
    std::weak_ptr<GADBannerView> weakView = view;
    view->frameObservation_ = view->observe("frame", platform::KeyValueObservingOptions::None, [weakView](const auto&) {
        if (auto self = weakView.lock()) self->frameDidChange();
    });
    view->boundsObservation_ = view->observe("bounds", platform::KeyValueObservingOptions::None, [weakView](const auto&) {
        if (auto self = weakView.lock()) self->boundsDidChange();
    });
    // Set last: until then setAdSize returns at once, so changes made during setup cannot alter
    // the size or start a load.
    view->hasInitialized_ = true;
}

void GADBannerView::frameDidChange() {
    if (settingFrameForAdSize_) return;
    const platform::CGSize size = frame().size;
    // A frame that already matches the resolved size keeps the ad size as it is. Without this a
    // smart banner framed at 390 x 50 would turn into a custom size.
    if (size == GADCGSizeFromAdSize(adSize_)) return;
    setAdSize(adSizeForSize(size));
}

void GADBannerView::boundsDidChange() {
    if (settingFrameForAdSize_) return;
    setAdSize(adSizeForSize(bounds().size));
}

std::shared_ptr<GADBannerView> GADBannerView::makeWithFrame(platform::CGRect frame) {
    // A frame with standard dimensions gets the named size: 300 x 250 becomes the medium
    // rectangle.
    return make(GADAdSizeFromCGSize(frame.size.width, frame.size.height), frame.origin);
}

GADBannerView::GADBannerView(const GADAdSize& adSize, platform::CGPoint origin)
    : platform::UIView(platform::CGRect{origin, GADCGSizeFromAdSize(adSize)}), adSize_(adSize) {}

void GADBannerView::setAdUnitID(std::string adUnitID) { bannerView_->setAdUnitID(std::move(adUnitID)); }

void GADBannerView::setRootViewController(const std::shared_ptr<platform::UIViewController>& controller) {
    bannerView_->setRootViewController(controller);
}

void GADBannerView::setPaidEventHandler(std::function<void(const platform::Value&)> handler) {
    GADLogPublicAPICall("-[GADBannerView setPaidEventHandler:]", bannerView_->bannerAd() ? bannerView_->bannerAd()->context() : nullptr);
    bannerView_->setPaidEventHandler(std::move(handler));
}

void GADBannerView::setAutoloadEnabled(bool enabled) {
    GADLogPublicAPICall("-[GADBannerView setAutoloadEnabled:]", bannerView_->bannerAd() ? bannerView_->bannerAd()->context() : nullptr);
    // Setting the same value again must not queue a second load.
    if (enabled == autoloadEnabled_) return;
    autoloadEnabled_ = enabled;
    if (!enabled) return;
    std::weak_ptr<GADBannerView> weakView = std::static_pointer_cast<GADBannerView>(shared_from_this());
    // The load waits for a later main-queue turn, so an ad unit ID set right after this call on
    // the main thread is in place by then. A view released meanwhile loads nothing.
    platform::DispatchQueue::main()->async([weakView] {
        if (auto view = weakView.lock()) view->loadRequest(nullptr);
    });
}

bool GADBannerView::isCollapsible() const {
    const auto& ad = bannerView_->bannerAd();
    GADLogPublicAPICall("-[GADBannerView isCollapsible]", ad ? ad->context() : nullptr);
    return ad && ad->isCollapsible();
}

std::shared_ptr<const GADResponseInfo> GADBannerView::responseInfo() const {
    const auto& ad = bannerView_->bannerAd();
    GADLogPublicAPICall("-[GADBannerView responseInfo]", ad ? ad->context() : nullptr);
    return bannerView_->responseInfo();
}

void GADBannerView::loadRequest(const std::shared_ptr<GADRequest>& request) {
    // Works on a copy because setAdSize later changes the origin of the kept request, which must
    // not show in the caller's object. A null request becomes a fresh default one.
    lastRequest_ = request ? request->copy() : std::make_shared<GADRequest>();
    // A received ad may have given the inner view another size; this restores the requested one
    // before the load.
    bannerView_->setAdSize(adSize_);
    bannerView_->loadRequest(lastRequest_);
}

void GADBannerView::loadWithAdResponseString(const std::string& adResponseString) {
    bannerView_->loadWithAdResponseString(adResponseString);
}

// Applies a new ad size: checks it, frames this view, then passes it to the inner view and reloads
// if the inner view does not already have it. Unchanged sizes stop at the first line, which also
// ends the round trip from the observers.
void GADBannerView::setAdSize(GADAdSize adSize) {
    if (!hasInitialized_ || GADAdSizeEqualToAdSize(adSize, adSize_)) return;
    std::optional<platform::Error> error;
    if (!GADAdSizeIsValidWithError(adSize, &error)) {
        GADLogger::sharedInstance().logFeature("", "error", "<Zivire> Unable to set adSize property. %@",
                                               error ? error->localizedDescription() : std::string());
        return;
    }
    if (GADAdSizeEqualToAdSize(adSize, GADAdSizeFluid)) {
        // Plain fluid has no dimensions, so it takes the view's present ones.
        adSize = GADAdSizeMakeFluid(bounds().size.width, bounds().size.height);
    }
    adSize_ = adSize;
    // An inline adaptive size is framed without its height (the ad sets it): read back, that
    // frame would turn the size into a custom one.
    settingFrameForAdSize_ = true;
    setFrame(platform::CGRect{frame().origin, sizeForAdSize(adSize)});
    settingFrameForAdSize_ = false;
    invalidateIntrinsicContentSize();
    layoutIfNeeded();
    const GADAdSize inner = bannerView_->adSize();
    const bool dimensionsDiffer = !sameRoundedSize(adSize.size, inner.size);
    const bool zeroDimension = roundedDimension(adSize.size.width) == 0 || roundedDimension(adSize.size.height) == 0;
    // Equal dimensions mean the inner view already has this size, as after updateReceivedAdSize,
    // and no reload is due. Fluid sizes may differ, since the creative sets their height. Sizes
    // with a zero dimension are told apart by flags: both smart banners are 0 x 0, but 0x12
    // against 0x1A must pass.
    const bool passOn = (dimensionsDiffer && !GADAdSizeIsFluid(adSize)) || (zeroDimension && adSize.flags != inner.flags);
    if (!passOn) return;
    bannerView_->setAdSize(adSize);
    // Reloads need an earlier request, and one that carries its own ad string is not repeated. The
    // inner view stays hidden until bannerViewDidReceiveAd shows it, so the old ad is not seen at
    // the new size.
    if (lastRequest_ && !lastRequest_->adString()) {
        bannerView_->setHidden(true);
        lastRequest_->setRequestOrigin(std::string("resize"));
        bannerView_->loadRequest(lastRequest_);
    }
}

platform::CGSize GADBannerView::sizeForAdSize(const GADAdSize& adSize) const {
    // Plain fluid keeps the current bounds; one with dimensions falls through and resolves to
    // those.
    if (GADAdSizeEqualToAdSize(adSize, GADAdSizeFluid)) return bounds().size;
    if (GADAdSizeIsInlineAdaptive(adSize)) return {adSize.size.width, 0};
    return GADCGSizeFromAdSize(adSize);
}

GADAdSize GADBannerView::adSizeForSize(platform::CGSize size) const {
    if (GADAdSizeIsFluid(adSize_)) return GADAdSizeMakeFluid(size.width, size.height);
    const GADAdSize made = GADAdSizeFromCGSize(size.width, size.height);
    // A change within rounding keeps the adaptive flags: an anchored 390 x 61 laid out at 390.3 x
    // 61 stays anchored (0x40) instead of becoming custom.
    if (sameRoundedSize(size, adSize_.size)) return GADAdSizeApplyingAdaptiveFlags(made, adSize_.flags);
    return made;
}

platform::CGSize GADBannerView::effectiveContentSize() const { return bannerView_->intrinsicContentSize(); }

platform::CGSize GADBannerView::intrinsicContentSize() const {
    const platform::CGSize size = GADCGSizeFromAdSize(adSize_);
    platform::CGSize rounded{roundedDimension(size.width), roundedDimension(size.height)};
    if (GADAdSizeIsFluid(adSize_)) rounded.width = platform::UIViewNoIntrinsicMetric;
    return rounded;
}

void GADBannerView::resize(const GADAdSize& adSize) {
    // The inner view gets the size first, so that setAdSize below finds matching dimensions and
    // frames this view without a reload.
    bannerView_->setAdSize(adSize);
    bannerView_->resize(adSize);
    setAdSize(adSize);
}

// Takes over the size of the ad that arrived. A missing intrinsic width means a fluid ad, measured
// at this view's width; if both dimensions are missing there is nothing to take over.
void GADBannerView::updateReceivedAdSize(bool publicUpdate) {
    const platform::CGSize effective = effectiveContentSize();
    const bool noWidth = effective.width == platform::UIViewNoIntrinsicMetric;
    const bool noHeight = effective.height == platform::UIViewNoIntrinsicMetric;
    if (noWidth && noHeight) return;
    const double width = noWidth ? bounds().size.width : effective.width;
    const platform::CGSize received{width, effective.height};
    // The same dimensions still count as a change when the ad is fluid and the current size is
    // not, or the reverse.
    if (sameRoundedSize(received, sizeForAdSize(adSize_)) && noWidth == GADAdSizeIsFluid(adSize_)) return;
    const GADAdSize size = noWidth ? GADAdSizeMakeFluid(width, effective.height) : GADAdSizeFromCGSize(width, effective.height);
    bannerView_->setAdSize(size);
    // Without a public update just the inner view changes; this view's frame and the size delegate
    // are left alone.
    if (!publicUpdate) return;
    if (auto sizeDelegate = adSizeDelegate_.lock()) {
        GADLogPublicAPICall("-[GADBannerView adView:willChangeAdSizeTo:]", nullptr);
        // Told before setAdSize, while the view still has its old size. For a 320 x 50 slot that
        // receives 320 x 100, the delegate gets the large banner size and the frame follows.
        sizeDelegate->adViewWillChangeAdSizeTo(*this, size);
    }
    setAdSize(size);
}

// The lock keeps the delegate alive during the call; if it is already gone the event is dropped.
template <typename Call>
void GADBannerView::tellDelegate(Call call) {
    if (auto delegate = delegate_.lock()) call(*delegate);
}

void GADBannerView::bannerViewDidReceiveAd() {
    bannerView_->setHidden(false);
    // Comes before the delegate call so that the delegate finds the view at the received ad's
    // size.
    updateReceivedAdSize(true);
    tellDelegate([this](GADBannerViewDelegate& d) { d.bannerViewDidReceiveAd(*this); });
}

void GADBannerView::bannerViewDidFailToReceiveAdWithError(const platform::Error& error) {
    tellDelegate([&](GADBannerViewDelegate& d) { d.bannerViewDidFailToReceiveAdWithError(*this, error); });
}

void GADBannerView::bannerViewDidRecordImpression() {
    tellDelegate([this](GADBannerViewDelegate& d) { d.bannerViewDidRecordImpression(*this); });
}

void GADBannerView::bannerViewDidRecordClick() {
    tellDelegate([this](GADBannerViewDelegate& d) { d.bannerViewDidRecordClick(*this); });
}

void GADBannerView::bannerViewWillPresentScreen() {
    tellDelegate([this](GADBannerViewDelegate& d) { d.bannerViewWillPresentScreen(*this); });
}

void GADBannerView::bannerViewWillDismissScreen() {
    tellDelegate([this](GADBannerViewDelegate& d) { d.bannerViewWillDismissScreen(*this); });
}

void GADBannerView::bannerViewDidDismissScreen() {
    tellDelegate([this](GADBannerViewDelegate& d) { d.bannerViewDidDismissScreen(*this); });
}

void GADBannerView::adViewDidReceiveAppEvent(const std::string& name, const std::optional<std::string>& info) {
    if (auto delegate = appEventDelegate_.lock()) delegate->adViewDidReceiveAppEvent(*this, name, info);
}

// A fluid ad may change its height after loading, and this view must follow. For other sizes the
// change stays within the inner view.
void GADBannerView::adViewIntrinsicContentSizeDidChange() { updateReceivedAdSize(GADAdSizeIsFluid(adSize_)); }
