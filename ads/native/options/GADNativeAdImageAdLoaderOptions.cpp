/*
 * Writes the two image flags as request keys, while copy duplicates the current flags into a new
 * object.
 */
#include "ads/native/options/GADNativeAdImageAdLoaderOptions.h"

std::shared_ptr<GADAdLoaderOptions> GADNativeAdImageAdLoaderOptions::copy() const {
    return std::make_shared<GADNativeAdImageAdLoaderOptions>(*this);
}

std::optional<platform::Value::Dictionary> GADNativeAdImageAdLoaderOptions::requestParameters() const {
    return GADImageLoaderOptionsParameters(shouldRequestMultipleImages_, disableImageLoading_);
}

platform::Value::Dictionary GADImageLoaderOptionsParameters(bool shouldRequestMultipleImages, bool disableImageLoading) {
    // With both flags off, requestParameters still returns a set optional that holds an empty
    // dictionary, so a caller cannot test it for none.
    platform::Value::Dictionary parameters;
    if (shouldRequestMultipleImages) parameters["multiple_images"] = platform::Value("1");
    if (disableImageLoading) parameters["disable_image_loading"] = platform::Value("1");
    return parameters;
}
