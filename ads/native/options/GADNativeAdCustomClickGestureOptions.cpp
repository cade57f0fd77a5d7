/*
 * Sends the swipe direction and the tap permission as request parameters; the method hands its
 * stored fields to the free function, which builds the keys.
 */
#include "ads/native/options/GADNativeAdCustomClickGestureOptions.h"

std::shared_ptr<GADAdLoaderOptions> GADNativeAdCustomClickGestureOptions::copy() const {
    return std::make_shared<GADNativeAdCustomClickGestureOptions>(*this);
}

std::optional<platform::Value::Dictionary> GADNativeAdCustomClickGestureOptions::requestParameters() const {
    return GADSwipeGestureClickParameters(swipeGestureDirection_, tapsAllowed_);
}

platform::Value::Dictionary GADSwipeGestureClickParameters(uint64_t direction, bool tapsAllowed) {
    platform::Value::Dictionary parameters{{"sccg_dir", platform::Value(direction)}};
    // With taps off the key is left out, not sent as "0".
    if (tapsAllowed) parameters["sccg_tap"] = platform::Value("1");
    return parameters;
}
