#include "ads/request/query/GADSignalRequest.h"

#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/native/options/GADDisableImpressionHeaderParameter.h"
#include "ads/native/options/GADNativeAdCustomClickGestureOptions.h"
#include "ads/native/options/GADNativeAdImageAdLoaderOptions.h"
#include "ads/native/options/GADNativeAdMediaAdLoaderOptions.h"
#include "ads/native/options/GADNativeAdViewAdOptions.h"
#include "ads/native/options/GADNativeMuteThisAdLoaderOptions.h"
#include "ads/request/loader/GADMultipleAdsAdLoaderOptions.h"

using platform::Value;

GADSignalRequest::GADSignalRequest(std::optional<std::string> signalType)
    : fields_(GADRequest::request()), signalType_(std::move(signalType)) {}

GADSignalRequest::GADSignalRequest(const GADSignalRequest& other)
    : fields_(other.fields_->copy()), adUnitID_(other.adUnitID_), signalType_(other.signalType_) {}

std::shared_ptr<GADSignalRequest> GADSignalRequest::copy() const {
    return std::shared_ptr<GADSignalRequest>(new GADSignalRequest(*this));
}

std::optional<Value::Dictionary> GADBannerSignalRequest::adOptionParameters() const {
    return GADDisableImpressionHeaderParameter(manualImpressionEnabled).value_or(Value::Dictionary{});
}

void GADNativeSignalRequest::enableSwipeGestureDirection(uint64_t direction, bool taps) {
    enableSwipeGestureDirectionSignalCollection = true;
    swipeGestureDirection = direction;
    tapsAllowed = taps;
}

std::optional<Value::Dictionary> GADNativeSignalRequest::adOptionParameters() const {
    Value::Dictionary parameters;
    auto add = [&parameters](const std::optional<Value::Dictionary>& more) {
        if (more) GADDictionaryDeepMerge(parameters, *more);
    };
    if (numberOfAds >= 1) add(GADMaxNumberOfAdsParameter(numberOfAds));
    add(GADImageLoaderOptionsParameters(shouldRequestMultipleImages, disableImageLoading));
    add(GADNativeMediaOrientationParameter(mediaAspectRatio));
    if (preferredAdChoicesPosition >= 0) add(GADAdChoicesPositionParameter(preferredAdChoicesPosition));
    add(GADCustomMuteParameter(customMuteThisAdRequested));
    add(GADDisableImpressionHeaderParameter(enableManualImpressions));
    if (enableSwipeGestureDirectionSignalCollection) add(GADSwipeGestureClickParameters(swipeGestureDirection, tapsAllowed));
    return parameters;
}
