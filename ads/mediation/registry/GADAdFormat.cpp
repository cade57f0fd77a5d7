/*
 * Maps a format name to its number by a linear search through a fixed table.
 */
#include "ads/mediation/registry/GADAdFormat.h"

#include <array>
#include <utility>

GADAdFormat GADAdFormatFromString(const std::optional<std::string_view>& name) {
    static constexpr std::array<std::pair<std::string_view, GADAdFormat>, 6> kFormats{{
        {"banner", kGADAdFormatBanner},
        {"interstitial", kGADAdFormatInterstitial},
        {"native", kGADAdFormatNative},
        {"rewarded", kGADAdFormatRewarded},
        {"rewarded_interstitial", kGADAdFormatRewardedInterstitial},
        {"app_open_ad", kGADAdFormatAppOpen},
    }};
    // A missing name and an unlisted one both give -1: "app_open_ad" yields 6, while "Banner"
    // matches nothing because of its capital.
    if (!name) return kGADAdFormatUnknown;
    for (const auto& [text, format] : kFormats) {
        if (text == *name) return format;
    }
    return kGADAdFormatUnknown;
}
