#pragma once
// MD5 digests (RFC 1321) used by the SDK for identifiers and response digests.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The 16-byte digest; none for no data.
std::optional<std::vector<uint8_t>> GADMD5Digest(const std::optional<std::span<const uint8_t>>& data);
// The digest of the string's UTF-8 bytes; none for no string or text that is not UTF-8.
std::optional<std::vector<uint8_t>> GADMD5DigestOfString(const std::optional<std::string_view>& string);
// 32 lower-case hexadecimal digits; none when there is no digest.
std::optional<std::string> GADMD5HexStringOfString(const std::optional<std::string_view>& string);
// Two lower-case hex digits per byte; a digest of another length than 16 bytes is reported
// ("Data must be 16 bytes long. Length: %ld") and gives none.
std::optional<std::string> GADMD5HexStringFromDigest(std::span<const uint8_t> digest);
