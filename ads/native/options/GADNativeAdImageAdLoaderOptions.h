#pragma once
// The ad-loader option about a native ad's images: whether the SDK downloads them at all and
// whether the ad may carry more than one.

#include "ads/request/load/GADAdLoaderOptions.h"

class GADNativeAdImageAdLoaderOptions : public GADAdLoaderOptions {
public:
    bool disableImageLoading() const { return disableImageLoading_; }
    void setDisableImageLoading(bool disable) { disableImageLoading_ = disable; }
    bool shouldRequestMultipleImages() const { return shouldRequestMultipleImages_; }
    void setShouldRequestMultipleImages(bool multiple) { shouldRequestMultipleImages_ = multiple; }

    std::shared_ptr<GADAdLoaderOptions> copy() const override;
    std::optional<platform::Value::Dictionary> requestParameters() const override;

private:
    bool disableImageLoading_ = false;
    bool shouldRequestMultipleImages_ = false;
};

// "multiple_images": "1" and "disable_image_loading": "1" for the flags that are set; empty when
// neither is.
platform::Value::Dictionary GADImageLoaderOptionsParameters(bool shouldRequestMultipleImages, bool disableImageLoading);
