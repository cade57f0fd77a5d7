/*
 * Writes the inline behaviour number as one request key.
 */
#include "ads/native/options/GADNativeAdInlineBehaviorOptions.h"

std::shared_ptr<GADAdLoaderOptions> GADNativeAdInlineBehaviorOptions::copy() const {
    return std::make_shared<GADNativeAdInlineBehaviorOptions>(*this);
}

std::optional<platform::Value::Dictionary> GADNativeAdInlineBehaviorOptions::requestParameters() const {
    // The test is for exactly 0, so a negative value is sent as it is.
    if (inlineBehavior_ == 0) return std::nullopt;
    return platform::Value::Dictionary{{"nib", platform::Value(inlineBehavior_)}};
}
