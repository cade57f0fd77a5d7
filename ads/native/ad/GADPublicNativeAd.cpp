/*
 * Holds what the public native ad classes share: it wraps an internal ad, reaches the assets
 * through it and posts notifications on its behalf. initWithInternalNativeAd has to come first;
 * until then the asset lookups give null and the posts do nothing. Whether the media content was
 * rendered is collected during the ad's life and evaluated when it is destroyed.
 */
#include "ads/native/ad/GADPublicNativeAd.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/settings/GADNativeAdSettings.h"
#include "ads/native/views/GADNativeAdAttributionView.h"

GADPublicNativeAd::GADPublicNativeAd(const char* publicClassName, const char* adType)
    : publicClassName_(publicClassName), adType_(adType) {}

// Tells the settings only when a status was reported and the last one was "not rendered". An ad
// that never got a report ends silently.
GADPublicNativeAd::~GADPublicNativeAd() {
    if (mediaContentStatusReported_ && !mediaContentRendered_) {
        GADNativeAdSettings::sharedInstance().mediaViewUnavailableToRenderMediaContentForAdType(adType_);
    }
}

void GADPublicNativeAd::initWithInternalNativeAd(std::shared_ptr<GADInternalNativeAd> internalAd,
                                                 std::shared_ptr<const GADResponseInfo> responseInfo) {
    internalAd_ = std::move(internalAd);
    responseInfo_ = std::move(responseInfo);
    mediaContent_ = std::make_shared<GADMediaContent>();
    // Must follow the assignment of internalAd_, because internalMediaContent() looks the content
    // up through it and would find null before.
    mediaContent_->setInternalMediaContent(internalMediaContent());
}

// Before initialisation the call is still logged, only with a null context.
void GADPublicNativeAd::logAPI(const std::string& text) const {
    GADLogPublicAPICall(text, internalAd_ ? internalAd_->context() : nullptr);
}

std::shared_ptr<const GADResponseInfo> GADPublicNativeAd::responseInfo() const {
    logAPI(std::string("-[") + publicClassName_ + " responseInfo]");
    return responseInfo_;
}

void GADPublicNativeAd::setRootViewController(const std::shared_ptr<platform::UIViewController>& controller) {
    rootViewController_ = controller;
    auto provider = internalAd_ ? internalAd_->rootViewControllerProvider() : nullptr;
    if (!provider) return;
    // The block holds the provider and controller and not this ad, so the update still works if
    // the ad is gone by the time it runs.
    GADRunOnMainThread([provider, controller] { provider->updateViewController(controller); });
}

std::shared_ptr<GADMediaContentDisplaying> GADPublicNativeAd::internalMediaContent() const {
    auto assets = internalAd_ ? internalAd_->assets() : nullptr;
    return assets ? assets->mediaContent() : nullptr;
}

// Makes the view on first use and caches it, so later calls return the same one. A view built from
// the attribution comes first and the assets' own view is the fallback. If neither exists nothing
// is cached and the next call tries again. The cache is written without a lock, which is why calls
// belong on the main thread.
std::shared_ptr<platform::UIView> GADPublicNativeAd::adChoicesContentView() const {
    if (adChoicesContentView_) return adChoicesContentView_;
    auto assets = internalAd_ ? internalAd_->assets() : nullptr;
    if (!assets) return nullptr;
    if (auto attribution = assets->attribution()) adChoicesContentView_ = GADNativeAdAttributionView::make(*attribution);
    if (!adChoicesContentView_) adChoicesContentView_ = assets->adChoicesView();
    return adChoicesContentView_;
}

// The last report wins: false followed by true keeps the destructor silent.
void GADPublicNativeAd::reportIsMediaContentRendered(bool rendered) {
    mediaContentStatusReported_ = true;
    mediaContentRendered_ = rendered;
}

// Both notifications are posted with the internal ad as their object, so observers must watch that
// one and not this public ad.
void GADPublicNativeAd::postDidReceiveUnapprovedClickNotificationWithUserInfo(const platform::Value::Dictionary& userInfo) {
    if (internalAd_) GADPostNotification(kGADNativeAdUnapprovedClickDid, internalAd_, userInfo);
}

void GADPublicNativeAd::postDidMakeImpressionNotificationWithUserInfo(const platform::Value::Dictionary& userInfo) {
    if (internalAd_) GADPostNotification(kGADOnePixelImpressionDid, internalAd_, userInfo);
}
