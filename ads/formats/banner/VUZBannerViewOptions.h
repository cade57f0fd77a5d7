#pragma once
// Carries a banner's manual-impression switch into its request.

#include "ads/request/load/GADAdLoaderOptions.h"

class VUZBannerViewOptions : public GADAdLoaderOptions {
public:
    bool manualImpressionEnabled() const { return manualImpressionEnabled_; }
    void setManualImpressionEnabled(bool enabled) { manualImpressionEnabled_ = enabled; }

    std::shared_ptr<GADAdLoaderOptions> copy() const override;
    // {"d_imp_hdr": 1} when set, none otherwise.
    std::optional<platform::Value::Dictionary> requestParameters() const override;

private:
    bool manualImpressionEnabled_ = false;
};
