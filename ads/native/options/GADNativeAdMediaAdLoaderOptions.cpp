/*
 * Translates the stored ratio number into the word sent in the request, through a switch kept in a
 * free function.
 */
#include "ads/native/options/GADNativeAdMediaAdLoaderOptions.h"

std::shared_ptr<GADAdLoaderOptions> GADNativeAdMediaAdLoaderOptions::copy() const {
    return std::make_shared<GADNativeAdMediaAdLoaderOptions>(*this);
}

std::optional<platform::Value::Dictionary> GADNativeAdMediaAdLoaderOptions::requestParameters() const {
    return GADNativeMediaOrientationParameter(mediaAspectRatio_);
}

std::optional<platform::Value::Dictionary> GADNativeMediaOrientationParameter(int64_t mediaAspectRatio) {
    const char* name = nullptr;
    switch (mediaAspectRatio) {
        case GADMediaAspectRatioAny: name = "any"; break;
        case GADMediaAspectRatioLandscape: name = "landscape"; break;
        case GADMediaAspectRatioPortrait: name = "portrait"; break;
        case GADMediaAspectRatioSquare: name = "square"; break;
        // The setter takes any integer, so 0, -1 or 5 ends here and adds no key, while 2 leaves
        // the switch as "landscape".
        default: return std::nullopt;
    }
    return platform::Value::Dictionary{{"native_media_orientation", platform::Value(name)}};
}
