#pragma once
// The ad-loader option that says in which corner the publisher wants the AdChoices icon.

#include <cstdint>

#include "ads/request/load/GADAdLoaderOptions.h"

class GADNativeAdViewAdOptions : public GADAdLoaderOptions {
public:
    int64_t preferredAdChoicesPosition() const { return preferredAdChoicesPosition_; }
    void setPreferredAdChoicesPosition(int64_t position) { preferredAdChoicesPosition_ = position; }

    std::shared_ptr<GADAdLoaderOptions> copy() const override;
    std::optional<platform::Value::Dictionary> requestParameters() const override;

private:
    int64_t preferredAdChoicesPosition_ = 0;
};

// {"preferred_ad_choices_position": position}, always.
platform::Value::Dictionary GADAdChoicesPositionParameter(int64_t position);
