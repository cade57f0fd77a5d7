/*
 * Writes the preferred AdChoices position as one request key, passing the number through
 * unchanged.
 */
#include "ads/native/options/GADNativeAdViewAdOptions.h"

std::shared_ptr<GADAdLoaderOptions> GADNativeAdViewAdOptions::copy() const {
    return std::make_shared<GADNativeAdViewAdOptions>(*this);
}

std::optional<platform::Value::Dictionary> GADNativeAdViewAdOptions::requestParameters() const {
    // The default 0 is sent too, so the key alone does not show that a position was chosen.
    return GADAdChoicesPositionParameter(preferredAdChoicesPosition_);
}

platform::Value::Dictionary GADAdChoicesPositionParameter(int64_t position) {
    return {{"preferred_ad_choices_position", platform::Value(position)}};
}
