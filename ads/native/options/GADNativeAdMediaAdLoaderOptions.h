#pragma once
// The ad-loader option that asks for native media of one aspect ratio
// ("native_media_orientation").

#include <cstdint>
#include <optional>
#include <string>

#include "ads/request/load/GADAdLoaderOptions.h"

// 0 asks for nothing; 1 to 4 name the ratio.
enum GADMediaAspectRatio : int64_t {
    GADMediaAspectRatioUnknown = 0,
    GADMediaAspectRatioAny = 1,
    GADMediaAspectRatioLandscape = 2,
    GADMediaAspectRatioPortrait = 3,
    GADMediaAspectRatioSquare = 4,
};

class GADNativeAdMediaAdLoaderOptions : public GADAdLoaderOptions {
public:
    int64_t mediaAspectRatio() const { return mediaAspectRatio_; }
    void setMediaAspectRatio(int64_t mediaAspectRatio) { mediaAspectRatio_ = mediaAspectRatio; }

    std::shared_ptr<GADAdLoaderOptions> copy() const override;
    std::optional<platform::Value::Dictionary> requestParameters() const override;

private:
    int64_t mediaAspectRatio_ = GADMediaAspectRatioUnknown;
};

// {"native_media_orientation": "any" | "landscape" | "portrait" | "square"} for ratios 1 to 4;
// none for any other value.
std::optional<platform::Value::Dictionary> GADNativeMediaOrientationParameter(int64_t mediaAspectRatio);
