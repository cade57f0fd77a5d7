#pragma once
// Message digests of bytes: MD5 (RFC 1321), SHA-1 and SHA-256 (FIPS 180-4).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DigestAlgorithm { MD5, SHA1, SHA256 };

// 16, 20 or 32 bytes.
size_t digestLength(DigestAlgorithm algorithm);

std::vector<uint8_t> digest(DigestAlgorithm algorithm, std::span<const uint8_t> bytes);
std::vector<uint8_t> digest(DigestAlgorithm algorithm, std::string_view bytes);
// The digest as lower-case hexadecimal digits.
std::string hexDigest(DigestAlgorithm algorithm, std::span<const uint8_t> bytes);
std::string hexDigest(DigestAlgorithm algorithm, std::string_view bytes);

}  // namespace platform
