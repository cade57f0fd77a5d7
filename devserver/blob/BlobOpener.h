#pragma once
// Opens a request-signal blob as the ad server does: web-safe Base64 text (padding optional) of
// the five-byte key identifier, the RSA-OAEP (SHA-1) wrapped key record, then 00, four key-check
// bytes, the IV, the AES-128-CBC ciphertext and an HMAC-SHA1 over everything from the 00 byte to
// the end of the ciphertext. Every check failure is an error text; nothing is trusted before the
// HMAC holds.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/util/RSAPrivateKey.h"

namespace devserver::blob {

struct OpenedBlob {
    std::vector<uint8_t> keyIdentifier;
    size_t blobLength = 0;  // bytes after Base64 decoding
    std::string text;
};

// `keyIdentifier`: the five bytes the blob must start with.
std::variant<OpenedBlob, std::string> openBlob(std::string_view blobText, const platform::RSAPrivateKey& key,
                                                const std::vector<uint8_t>& keyIdentifier);

// The development key pair generated with the SDK's build: its private half, and its key
// identifier (the first five bytes of the SHA-1 of the PKCS #1 DER public key). Loaded once;
// an error text when the files are missing.
std::variant<const platform::RSAPrivateKey*, std::string> developmentKey();
const std::vector<uint8_t>& developmentKeyIdentifier();

}  // namespace devserver::blob
