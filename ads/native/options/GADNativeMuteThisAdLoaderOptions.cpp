/*
 * Writes the custom mute request as one key, which is on unless the caller turns it off.
 */
#include "ads/native/options/GADNativeMuteThisAdLoaderOptions.h"

std::shared_ptr<GADAdLoaderOptions> GADNativeMuteThisAdLoaderOptions::copy() const {
    return std::make_shared<GADNativeMuteThisAdLoaderOptions>(*this);
}

std::optional<platform::Value::Dictionary> GADNativeMuteThisAdLoaderOptions::requestParameters() const {
    return GADCustomMuteParameter(customMuteThisAdRequested_);
}

platform::Value::Dictionary GADCustomMuteParameter(bool requested) {
    // Off gives an empty dictionary in a set optional, not none and not a false value.
    if (!requested) return {};
    return {{"use_custom_mute", platform::Value(true)}};
}
