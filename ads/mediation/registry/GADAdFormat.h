#pragma once
// Ad format numbers of mediation, read from the format names of the configuration and of a
// request's ad types (exact, case-sensitive names).

#include <cstdint>
#include <optional>
#include <string_view>

using GADAdFormat = int64_t;

inline constexpr GADAdFormat kGADAdFormatBanner = 0;
inline constexpr GADAdFormat kGADAdFormatInterstitial = 1;
inline constexpr GADAdFormat kGADAdFormatRewarded = 2;
inline constexpr GADAdFormat kGADAdFormatNative = 3;
inline constexpr GADAdFormat kGADAdFormatRewardedInterstitial = 4;
inline constexpr GADAdFormat kGADAdFormatAppOpen = 6;
inline constexpr GADAdFormat kGADAdFormatUnknown = -1;

GADAdFormat GADAdFormatFromString(const std::optional<std::string_view>& name);
