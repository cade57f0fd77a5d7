#pragma once
// The test network's bidding token, the one wire format its adapter and its server share:
// "tn1:<app key>:<placement>:<check>", where the check is the FNV-1a hash (64-bit, lower-case
// hexadecimal) of "<app key>:<placement>" and the network's development secret. Keys and
// placements never hold ":".

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace testnetwork {

inline constexpr std::string_view kTokenPrefix = "tn1:";
inline constexpr std::string_view kDevelopmentSecret = "testnetwork-development-secret";

inline std::string tokenCheck(std::string_view appKey, std::string_view placement) {
    uint64_t hash = 1469598103934665603ull;
    auto add = [&hash](std::string_view text) {
        for (unsigned char c : text) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    };
    add(appKey);
    add(":");
    add(placement);
    add(kDevelopmentSecret);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

inline std::string makeToken(std::string_view appKey, std::string_view placement) {
    return std::string(kTokenPrefix) + std::string(appKey) + ":" + std::string(placement) + ":" +
           tokenCheck(appKey, placement);
}

struct TokenFields {
    std::string appKey;
    std::string placement;
};

// The fields of a well-formed token whose check holds; none otherwise.
inline std::optional<TokenFields> readToken(std::string_view token) {
    if (token.substr(0, kTokenPrefix.size()) != kTokenPrefix) return std::nullopt;
    std::string_view rest = token.substr(kTokenPrefix.size());
    const size_t first = rest.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const size_t second = rest.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    TokenFields fields{std::string(rest.substr(0, first)), std::string(rest.substr(first + 1, second - first - 1))};
    if (rest.substr(second + 1) != tokenCheck(fields.appKey, fields.placement)) return std::nullopt;
    return fields;
}

}  // namespace testnetwork
