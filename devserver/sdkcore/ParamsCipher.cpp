/*
 * Turns a text into a web-safe Base64 string and back, encrypting with AES-128-CBC and
 * authenticating with HMAC-SHA256. The decoded bytes are the IV, the ciphertext and then the tag,
 * and both directions rely on that order. One 32-byte key serves both: its first 16 bytes encrypt
 * and the rest sign. Decryption gives nothing when the input is malformed or its tag does not
 * match.
 */
#include "devserver/sdkcore/ParamsCipher.h"

#include <span>

#include "platform/util/AES.h"
#include "platform/util/Base64.h"
#include "platform/util/HMAC.h"
#include "platform/util/Hex.h"
#include "platform/util/Random.h"

namespace devserver::sdkcore {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kIVSize = 16;
constexpr size_t kTagSize = 32;

}  // namespace

ParamsCipher::ParamsCipher() : key_(platform::secureRandomBytes(kKeySize)) {}

// Refusing other sizes here keeps the key slices taken later within bounds.
std::optional<ParamsCipher> ParamsCipher::withKey(std::vector<uint8_t> key) {
    if (key.size() != kKeySize) return std::nullopt;
    return ParamsCipher(std::move(key));
}

std::string ParamsCipher::keyHex() const { return platform::hexEncode(key_); }

std::string ParamsCipher::encrypt(std::string_view plaintext) const {
    const std::span<const uint8_t> key(key_);
    std::vector<uint8_t> out = platform::secureRandomBytes(kIVSize);
    // At this point out holds just the fresh IV, so it can be passed as the IV before the
    // ciphertext is appended.
    const auto ciphertext = platform::aes128CBCEncrypt(
        key.first(16), out, std::span(reinterpret_cast<const uint8_t*>(plaintext.data()), plaintext.size()));
    out.insert(out.end(), ciphertext->begin(), ciphertext->end());
    // The tag covers the IV as well as the ciphertext, so a change to either is noticed.
    const auto tag = platform::hmac(platform::DigestAlgorithm::SHA256, key.subspan(16), out);
    out.insert(out.end(), tag.begin(), tag.end());
    return platform::base64Encode(out, platform::Base64Alphabet::WebSafe, platform::Base64Padding::Omit);
}

std::optional<std::string> ParamsCipher::decrypt(std::string_view params) const {
    const auto bytes = platform::base64Decode(params, {.alphabet = platform::Base64Alphabet::WebSafe});
    // The minimum is 16 + 16 + 32 = 64 bytes, with one cipher block; it also keeps the subtraction
    // below from wrapping.
    if (!bytes || bytes->size() < kIVSize + 16 + kTagSize) return std::nullopt;
    const std::span<const uint8_t> key(key_);
    const std::span<const uint8_t> all(*bytes);
    // For 80 decoded bytes this is the first 48, and the tag is bytes 48 to 79.
    const auto signedPart = all.first(all.size() - kTagSize);
    const auto tag = platform::hmac(platform::DigestAlgorithm::SHA256, key.subspan(16), signedPart);
    // Compare every byte, so that how long a wrong tag takes says nothing of where it differs.
    uint8_t difference = 0;
    for (size_t i = 0; i < kTagSize; ++i) difference |= static_cast<uint8_t>(tag[i] ^ all[signedPart.size() + i]);
    if (difference != 0) return std::nullopt;
    const auto plaintext = platform::aes128CBCDecrypt(key.first(16), signedPart.first(kIVSize), signedPart.subspan(kIVSize));
    if (!plaintext) return std::nullopt;
    return std::string(plaintext->begin(), plaintext->end());
}

}  // namespace devserver::sdkcore
