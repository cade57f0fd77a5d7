/*
 * Carries the wanted ad count into the request parameters; copying keeps the count, so a loader's
 * copy is independent of the caller's option.
 */
#include "ads/request/loader/GADMultipleAdsAdLoaderOptions.h"

std::shared_ptr<GADAdLoaderOptions> GADMultipleAdsAdLoaderOptions::copy() const {
    return std::make_shared<GADMultipleAdsAdLoaderOptions>(*this);
}

std::optional<platform::Value::Dictionary> GADMultipleAdsAdLoaderOptions::requestParameters() const {
    return GADMaxNumberOfAdsParameter(numberOfAds_);
}

platform::Value::Dictionary GADMaxNumberOfAdsParameter(int64_t numberOfAds) {
    return {{"max_num_ads", platform::Value(numberOfAds)}};
}
