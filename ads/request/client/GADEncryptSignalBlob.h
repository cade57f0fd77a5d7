#pragma once
// The request-signal blob: a query text encrypted and authenticated under fresh symmetric keys,
// which the ad server's RSA public key (setting "blob_k") wraps, written as web-safe Base64
// without padding. Only the holder of the private key can read it. No state; runs on the
// caller's queue.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The blob text, or none for an empty text and on every failure (each reported as an error
// event).
std::optional<std::string> GADEncryptSignalBlob(std::string_view text);

// The byte 0x00 and the first four bytes of SHA-1 over 00 00 00 10, the AES key and the HMAC key.
std::vector<uint8_t> GADBlobKeyCheck(std::span<const uint8_t> aesKey, std::span<const uint8_t> hmacKey);
// Appends the 20-byte HMAC-SHA1 of `data` under `key` to `data`.
void GADAppendHMACSHA1(std::vector<uint8_t>& data, std::span<const uint8_t> key);
// The 38-byte key record: 08 03 12 10, the AES key, 1A 10, the HMAC key.
std::vector<uint8_t> GADBlobKeyMaterial(std::span<const uint8_t> aesKey, std::span<const uint8_t> hmacKey);
