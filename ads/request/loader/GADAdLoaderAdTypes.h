#pragma once
// The ad types an ad loader can be asked for, and the request's ad-type names they stand for.

#include <set>
#include <string>
#include <vector>

inline constexpr const char* kGADAdLoaderAdTypeNative = "6";
inline constexpr const char* kGADAdLoaderAdTypeCustomNative = "3";
inline constexpr const char* kGADAdLoaderAdTypeBanner = "-1";

// "banner" for "-1", "native" for "3" or "6", each name once, in first-seen order of the sorted
// set; other types add nothing.
std::vector<std::string> GADAdTypeNamesForAdLoaderTypes(const std::set<std::string>& adLoaderTypes);
