/*
 * Translates loader ad types into request names, merging both native kinds into one.
 */
#include "ads/request/loader/GADAdLoaderAdTypes.h"

#include <algorithm>

std::vector<std::string> GADAdTypeNamesForAdLoaderTypes(const std::set<std::string>& adLoaderTypes) {
    std::vector<std::string> names;
    // Skips names already present: "-1", "3", "6" give "banner", "native", as "6" adds nothing.
    auto add = [&names](const char* name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    };
    for (const auto& type : adLoaderTypes) {
        if (type == kGADAdLoaderAdTypeBanner) add("banner");
        if (type == kGADAdLoaderAdTypeNative || type == kGADAdLoaderAdTypeCustomNative) add("native");
    }
    return names;
}
