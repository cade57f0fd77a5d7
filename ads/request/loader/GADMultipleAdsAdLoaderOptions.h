#pragma once
// The ad-loader option that asks for several native ads in one request ("max_num_ads").

#include <cstdint>

#include "ads/request/load/GADAdLoaderOptions.h"

class GADMultipleAdsAdLoaderOptions : public GADAdLoaderOptions {
public:
    int64_t numberOfAds() const { return numberOfAds_; }
    void setNumberOfAds(int64_t numberOfAds) { numberOfAds_ = numberOfAds; }

    std::shared_ptr<GADAdLoaderOptions> copy() const override;
    // {"max_num_ads": numberOfAds}, always.
    std::optional<platform::Value::Dictionary> requestParameters() const override;

private:
    int64_t numberOfAds_ = 1;
};

// {"max_num_ads": numberOfAds}.
platform::Value::Dictionary GADMaxNumberOfAdsParameter(int64_t numberOfAds);
