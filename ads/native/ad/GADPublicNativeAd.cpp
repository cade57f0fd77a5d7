#include "ads/native/ad/GADPublicNativeAd.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/native/ad/GADInternalNativeAd.h"

void GADPublicNativeAd::setRootViewController(const std::shared_ptr<platform::UIViewController>& controller) {
    rootViewController_ = controller;
    auto provider = internalAd_ ? internalAd_->rootViewControllerProvider() : nullptr;
    if (!provider) return;
    GADRunOnMainThread([provider, controller] { provider->updateViewController(controller); });
}
