#pragma once
// Version strings: at most three dotted non-negative integers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct GADVersionNumber {
    int64_t majorVersion = 0;
    int64_t minorVersion = 0;
    int64_t patchVersion = 0;
};

// Exactly three components: each part's integer reading, missing parts and negative ones 0.
std::array<int64_t, 3> GADVersionComponentsFromString(const std::optional<std::string_view>& version);
std::string GADNormalizedVersionString(const std::optional<std::string_view>& version);
std::string GADStringFromVersionNumber(const GADVersionNumber& version);
