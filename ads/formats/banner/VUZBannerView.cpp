/*
 * Adds the ad-manager features to the common banner view, mostly by forwarding to the internal
 * view behind bannerView(), which holds the ad. The manual-impression flag and the video
 * controller are read from there. The accepted sizes are kept in both places, because
 * effectiveContentSize() needs them here.
 */
#include "ads/formats/banner/VUZBannerView.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "ads/formats/banner/VUZBannerViewOptions.h"

std::shared_ptr<VUZBannerView> VUZBannerView::make(const GADAdSize& adSize, platform::CGPoint origin) {
    std::shared_ptr<VUZBannerView> view(new VUZBannerView(adSize, origin));
    // commonInit() takes the shared pointer, which does not exist yet inside the constructor, so
    // it runs as a second step.
    commonInit(view);
    return view;
}

std::shared_ptr<VUZBannerView> VUZBannerView::makeWithAd(const GADAdSize& adSize, const std::shared_ptr<GADBannerAd>& ad,
                                                         const std::shared_ptr<const GADResponseInfo>& responseInfo) {
    auto view = make(adSize);
    view->bannerView()->loadAd(ad, responseInfo, std::nullopt, nullptr);
    return view;
}

void VUZBannerView::setValidAdSizes(platform::Value::Array sizes) {
    // Copied before the move below; the other order would leave this view with a moved-from array.
    validAdSizes_ = sizes;
    bannerView()->setValidAdSizes(std::move(sizes));
}

bool VUZBannerView::enableManualImpressions() const { return bannerView()->enableManualImpressions(); }

void VUZBannerView::setEnableManualImpressions(bool enable) { bannerView()->setEnableManualImpressions(enable); }

const std::shared_ptr<GADVideoController>& VUZBannerView::videoController() const {
    return bannerView()->videoController();
}

void VUZBannerView::recordImpression() {
    // The ad is looked up when the block runs, so the impression goes to the ad held at that
    // moment. The weak pointer lets the view go in the meantime, and then nothing is posted.
    std::weak_ptr<GADInternalBannerView> weakView = bannerView();
    GADRunOnMainThread([weakView] {
        auto view = weakView.lock();
        if (view && view->bannerAd()) GADPostNotification(kGADManualImpressionDidNotification, view->bannerAd());
    });
}

void VUZBannerView::setAdOptions(const GADRequest::Options& options) {
    GADRequest::Options kept;
    for (const auto& option : options) {
        if (std::dynamic_pointer_cast<VUZBannerViewOptions>(option)) {
            GADLogger::sharedInstance().logFeature("", nullptr,
                                                   "<Zivire> The VUZBannerViewOptions are not supported for "
                                                   "VUZBannerView. Please use VUZBannerView properties directly.");
            continue;
        }
        kept.push_back(option);
    }
    // A list holding only banner-view options leaves nothing to pass on, so options set earlier
    // stay in force. An empty list does the same and therefore cannot clear them.
    if (!kept.empty()) bannerView()->setAdOptions(kept);
}

void VUZBannerView::resize(const GADAdSize& adSize) {
    const auto& ad = bannerView()->bannerAd();
    GADLogPublicAPICall("-[VUZBannerView resize:]", ad ? ad->context() : nullptr);
    GADBannerView::resize(adSize);
}

platform::CGSize VUZBannerView::effectiveContentSize() const {
    // Only the width is overridden, and one fluid size is enough: if the base gives 320 by 50 and
    // the accepted sizes include a fluid one, the height stays 50 and the width becomes the
    // no-intrinsic-metric value.
    platform::CGSize size = GADBannerView::effectiveContentSize();
    for (const auto& value : validAdSizes_) {
        if (GADAdSizeIsFluid(GADAdSizeFromNSValue(&value))) {
            size.width = platform::UIViewNoIntrinsicMetric;
            break;
        }
    }
    return size;
}
