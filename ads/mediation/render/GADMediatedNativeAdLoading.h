#pragma once
// What the native renderers of legacy adapters and of custom events make of the native ad object
// they are handed: the SDK's native ad over it, keeping the renderer and, in this order, the
// monitors that carry its events: the mediated ad's own, the standard ones, view and ad
// visibility, the ad view's and, unless the network counts impressions itself, the one-pixel
// impression. An object that is not a mediated unified native ad fails with internal error 1.

#include <memory>

#include "ads/native/ad/GADNativeAdFeatures.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform {
class Object;
}
class GADAdRendering;
class GADInternalNativeAd;
class GADServerTransaction;

struct GADMediatedNativeAdHandling {
    bool impressions = false;
    bool clicks = false;
};

platform::Result<std::shared_ptr<GADInternalNativeAd>> GADLoadMediatedNativeAd(
    const std::shared_ptr<platform::Object>& mediatedNativeAd, const GADServerTransaction& transaction,
    const platform::Value::Dictionary& adConfiguration, GADNativeAdFeatures features,
    const std::shared_ptr<GADAdRendering>& renderer, GADMediatedNativeAdHandling handledByNetwork);
