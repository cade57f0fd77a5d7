/*
 * Encrypts a text with one-time keys and wraps those keys for the server. The blob is the 5-byte
 * key identifier, the RSA-wrapped key record and a body of key check, IV, ciphertext and HMAC,
 * joined in that order with no separators. A failing step logs an event and returns none, so a
 * partial blob is never returned.
 */
#include "ads/request/client/GADEncryptSignalBlob.h"

#include <array>

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADBase64.h"
#include "platform/util/AES.h"
#include "platform/util/Base64.h"
#include "platform/util/Digest.h"
#include "platform/util/HMAC.h"
#include "platform/util/RSAPublicKey.h"
#include "platform/util/Random.h"

namespace {

// Shared by the AES key, the IV and the HMAC key. The byte 0x10 written ahead of the keys in the
// helpers below is this length, so they must change together.
constexpr size_t kSymmetricKeyLength = 16;
constexpr size_t kKeyIdentifierLength = 5;

std::optional<std::string> fail(const char* message) {
    GADLogErrorEvent(nullptr, message);
    return std::nullopt;
}

void append(std::vector<uint8_t>& to, std::span<const uint8_t> bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

}  // namespace

std::vector<uint8_t> GADBlobKeyCheck(std::span<const uint8_t> aesKey, std::span<const uint8_t> hmacKey) {
    std::vector<uint8_t> hashed{0x00, 0x00, 0x00, 0x10};
    append(hashed, aesKey);
    append(hashed, hmacKey);
    const auto sha1 = platform::digest(platform::DigestAlgorithm::SHA1, hashed);
    return {0x00, sha1[0], sha1[1], sha1[2], sha1[3]};
}

void GADAppendHMACSHA1(std::vector<uint8_t>& data, std::span<const uint8_t> key) {
    // The MAC is taken before the append, so it covers exactly the bytes `data` held on entry.
    const auto mac = platform::hmac(platform::DigestAlgorithm::SHA1, key, data);
    append(data, mac);
}

std::vector<uint8_t> GADBlobKeyMaterial(std::span<const uint8_t> aesKey, std::span<const uint8_t> hmacKey) {
    std::vector<uint8_t> material{0x08, 0x03, 0x12, 0x10};
    append(material, aesKey);
    material.push_back(0x1A);
    material.push_back(0x10);
    append(material, hmacKey);
    return material;
}

std::optional<std::string> GADEncryptSignalBlob(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto& settings = GADSettings::sharedInstance();
    const std::string publicKeyText = settings->stringForKey("blob_k");
    if (publicKeyText.empty()) return fail("Blob encryption: Empty public key in settings.");
    const std::string keyIdentifierText = settings->stringForKey("blob_kb");
    if (keyIdentifierText.empty()) return fail("Blob encryption: Empty public key hashed bytes in settings.");
    const auto keyIdentifier = GADDataFromWebSafeBase64String(keyIdentifierText);
    // The identifier opens the blob without a length of its own, so its size must be fixed.
    if (!keyIdentifier || keyIdentifier->size() != kKeyIdentifierLength)
        return fail("Blob encryption: Public key hashed bytes from settings had an invalid length.");

    // New for each call, so the same text gives a different blob each time.
    std::array<uint8_t, kSymmetricKeyLength> aesKey{}, iv{}, hmacKey{};
    if (!platform::fillSecureRandomBytes(aesKey)) return fail("Blob encryption: Failed to get random symmetric key bytes.");
    if (!platform::fillSecureRandomBytes(iv)) return fail("Blob encryption: Failed to get random symmetric key iv bytes.");
    if (!platform::fillSecureRandomBytes(hmacKey))
        return fail("Blob encryption: Failed to get random symmetric key hmac bytes.");

    const auto ciphertext = platform::aes128CBCEncrypt(
        aesKey, iv, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (!ciphertext) return fail("Blob encryption: Failed to perform AES encryption with the symmetric key.");

    // The HMAC goes last because it covers the key check, IV and ciphertext before it; with 32
    // bytes of ciphertext the body is 5 + 16 + 32 + 20 = 73 bytes. The identifier and the wrapped
    // keys are joined on later and lie outside it.
    std::vector<uint8_t> body = GADBlobKeyCheck(aesKey, hmacKey);
    append(body, iv);
    append(body, *ciphertext);
    GADAppendHMACSHA1(body, hmacKey);

    const auto publicKeyDER = platform::base64Decode(publicKeyText, {.alphabet = platform::Base64Alphabet::WebSafe});
    if (!publicKeyDER) return fail("Blob encryption: Public get from settings failed to decode from base64.");
    const auto publicKey = platform::RSAPublicKey::fromDER(*publicKeyDER);
    if (!publicKey) return fail("Blob encryption: Failed to generate SecKeyRef from public key.");
    // RSA-OAEP takes only short input, so it wraps the 38-byte key record and not the text.
    const auto wrapped = publicKey->encryptOAEPSHA1(GADBlobKeyMaterial(aesKey, hmacKey));
    if (!wrapped || wrapped->empty()) return fail("Blob encryption: Failed to do public key RSA encryption.");

    std::vector<uint8_t> blob = *keyIdentifier;
    append(blob, *wrapped);
    append(blob, body);
    return platform::base64Encode(blob, platform::Base64Alphabet::WebSafe, platform::Base64Padding::Omit);
}
