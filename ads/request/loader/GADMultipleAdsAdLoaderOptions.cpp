#include "ads/request/loader/GADMultipleAdsAdLoaderOptions.h"

std::shared_ptr<GADAdLoaderOptions> GADMultipleAdsAdLoaderOptions::copy() const {
    return std::make_shared<GADMultipleAdsAdLoaderOptions>(*this);
}

std::optional<platform::Value::Dictionary> GADMultipleAdsAdLoaderOptions::requestParameters() const {
    return platform::Value::Dictionary{{"max_num_ads", platform::Value(numberOfAds_)}};
}
