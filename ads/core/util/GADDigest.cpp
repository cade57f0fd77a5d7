/*
 * Computes MD5 digests of bytes or text and writes them as hexadecimal. The text route checks the
 * encoding, hashes the bytes and passes the digest on to the hex writer, and a missing result at
 * one step ends the chain.
 */
#include "ads/core/util/GADDigest.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/util/GADStringHelpers.h"
#include "platform/util/Digest.h"

std::optional<std::vector<uint8_t>> GADMD5Digest(const std::optional<std::span<const uint8_t>>& data) {
    // Only absent data gives none; an empty span is still hashed.
    if (!data) return std::nullopt;
    return platform::digest(platform::DigestAlgorithm::MD5, *data);
}

std::optional<std::vector<uint8_t>> GADMD5DigestOfString(const std::optional<std::string_view>& string) {
    if (!string || !GADIsValidUTF8(*string)) return std::nullopt;
    return platform::digest(platform::DigestAlgorithm::MD5, *string);
}

std::optional<std::string> GADMD5HexStringFromDigest(std::span<const uint8_t> digest) {
    if (digest.size() != 16) {
        GADLogErrorEventWithFormat(nullptr, "Data must be 16 bytes long. Length: %ld", static_cast<long>(digest.size()));
        return std::nullopt;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    // The high half of the byte comes first, so 0x3F becomes "3f" and leading zeros are kept.
    for (uint8_t byte : digest) {
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

std::optional<std::string> GADMD5HexStringOfString(const std::optional<std::string_view>& string) {
    std::optional<std::vector<uint8_t>> digest = GADMD5DigestOfString(string);
    if (!digest) return std::nullopt;
    return GADMD5HexStringFromDigest(*digest);
}
