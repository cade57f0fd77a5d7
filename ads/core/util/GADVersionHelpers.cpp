/*
 * Version text is split at its dots and reduced to three numbers, which normalization joins again
 * with dots. A separate function prints a version that is already held as numbers, without going
 * through the parser.
 */
#include "ads/core/util/GADVersionHelpers.h"

#include <vector>

#include "platform/foundation/Value.h"

std::array<int64_t, 3> GADVersionComponentsFromString(const std::optional<std::string_view>& version) {
    std::array<int64_t, 3> components{0, 0, 0};
    if (!version) return components;
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        // The piece after the last dot is pushed before the loop ends, so there is at least one
        // part, even for an empty version.
        size_t dot = version->find('.', start);
        parts.push_back(version->substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (size_t i = 0; i < 3 && i < parts.size(); ++i) {
        int64_t value = platform::Value(parts[i]).integerValue();
        components[i] = value < 0 ? 0 : value;
    }
    return components;
}

std::string GADNormalizedVersionString(const std::optional<std::string_view>& version) {
    // A missing version comes out as "0.0.0", so the result has three parts for any input.
    std::array<int64_t, 3> c = GADVersionComponentsFromString(version);
    return std::to_string(c[0]) + "." + std::to_string(c[1]) + "." + std::to_string(c[2]);
}

std::string GADStringFromVersionNumber(const GADVersionNumber& version) {
    return std::to_string(static_cast<uint64_t>(version.majorVersion)) + "." +
           std::to_string(static_cast<uint64_t>(version.minorVersion)) + "." +
           std::to_string(static_cast<uint64_t>(version.patchVersion));
}
