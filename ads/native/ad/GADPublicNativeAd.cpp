#include "ads/native/ad/GADPublicNativeAd.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"

void GADPublicNativeAd::setRootViewController(const std::shared_ptr<platform::UIViewController>& controller) {
    rootViewController_ = controller;
    auto provider = internalAd_ ? internalAd_->rootViewControllerProvider() : nullptr;
    if (!provider) return;
    GADRunOnMainThread([provider, controller] { provider->updateViewController(controller); });
}

void GADPublicNativeAd::postDidReceiveUnapprovedClickNotificationWithUserInfo(const platform::Value::Dictionary& userInfo) {
    if (internalAd_) GADPostNotification(kGADNativeAdUnapprovedClickDid, internalAd_, userInfo);
}

void GADPublicNativeAd::postDidMakeImpressionNotificationWithUserInfo(const platform::Value::Dictionary& userInfo) {
    if (internalAd_) GADPostNotification(kGADOnePixelImpressionDid, internalAd_, userInfo);
}
