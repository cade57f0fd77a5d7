#pragma once
// The fixed names of a native ad's asset views, as taps are attributed and reported.

#include <string_view>

#include "ads/native/ad/GADCustomNativeAd.h"

inline constexpr const char* kGADNativeHeadlineAsset = "3001";
inline constexpr const char* kGADNativeCallToActionAsset = "3002";
inline constexpr const char* kGADNativeIconAsset = "3003";
inline constexpr const char* kGADNativeBodyAsset = "3004";
inline constexpr const char* kGADNativeAdvertiserAsset = "3005";
inline constexpr const char* kGADNativeStoreAsset = "3006";
inline constexpr const char* kGADNativePriceAsset = "3007";
inline constexpr const char* kGADNativeImageAsset = "3008";
inline constexpr const char* kGADNativeStarRatingAsset = "3009";
inline constexpr const char* kGADNativeMediaViewAsset = "3010";
inline constexpr const char* kGADNativeAdChoicesIconAsset = "3011";
inline constexpr const char* kGADNativeAdChoicesTextAsset = "3012";
inline constexpr const char* kGADNativeAdChoicesViewAsset = "3013";
inline constexpr const char* kGADNativeAdViewAsset = "3099";
inline constexpr const char* kGADNativeCustomVideoMediaViewAsset = kGADCustomNativeAdMediaViewKey;

// "3010" and a custom native ad's "_videoMediaView" both name the media view.
inline bool GADIsVideoMediaViewAssetName(std::string_view name) {
    return name == kGADNativeMediaViewAsset || name == kGADNativeCustomVideoMediaViewAsset;
}
