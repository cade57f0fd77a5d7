/*
 * Copies the manual-impression flag into a new options object and turns it into a request
 * parameter, which is left out entirely while the flag is off.
 */
#include "ads/formats/banner/VUZBannerViewOptions.h"

std::shared_ptr<GADAdLoaderOptions> VUZBannerViewOptions::copy() const {
    auto copied = std::make_shared<VUZBannerViewOptions>();
    copied->setManualImpressionEnabled(manualImpressionEnabled_);
    return copied;
}

std::optional<platform::Value::Dictionary> VUZBannerViewOptions::requestParameters() const {
    if (!manualImpressionEnabled_) return std::nullopt;
    return platform::Value::Dictionary{{"d_imp_hdr", platform::Value(1)}};
}
