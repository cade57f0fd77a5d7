#pragma once
// The SDK's native ad over an adapter's native ad object: a unified native ad ("6") in a child
// "ad" context of the parent, whose assets are read from the adapter's object. None when the
// object is not a mediated unified native ad.

#include <memory>

#include "ads/native/ad/GADNativeAdFeatures.h"

namespace platform {
class Object;
}
class GADEventContext;
class GADInternalNativeAd;
class GADRootViewControllerProvider;

std::shared_ptr<GADInternalNativeAd> GADInternalNativeAdFromMediatedNativeAd(
    const std::shared_ptr<platform::Object>& mediatedNativeAd, const std::shared_ptr<GADEventContext>& parentContext,
    GADNativeAdFeatures features, std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider);
