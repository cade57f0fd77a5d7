/*
 * Opens an encrypted blob in a fixed order: decode, check the length, compare the key identifier,
 * unwrap the two symmetric keys, verify the HMAC, verify the key check, then decrypt. Each step
 * slices the decoded bytes at offsets that the length check has made valid, so that check must
 * stay ahead of them. The first step to fail returns its own text. The development key and its
 * identifier are read from files on first use and kept for the life of the process.
 */
#include "devserver/blob/BlobOpener.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <span>

#include "platform/util/AES.h"
#include "platform/util/Base64.h"
#include "platform/util/Digest.h"
#include "platform/util/HMAC.h"

namespace devserver::blob {

namespace {

constexpr size_t kKeyIdentifierLength = 5;
constexpr size_t kCheckLength = 5;  // 00 and four digest bytes
constexpr size_t kIVLength = 16;
constexpr size_t kMACLength = 20;
constexpr size_t kSymmetricKeyLength = 16;

std::optional<std::string> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Constant time is not needed on a test server, but equal length is.
bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    // The size test must come first, because std::equal reads as many bytes from `b` as `a` holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

std::variant<OpenedBlob, std::string> openBlob(std::string_view blobText, const platform::RSAPrivateKey& key,
                                                const std::vector<uint8_t>& keyIdentifier) {
    const auto blob = platform::base64Decode(blobText, {.alphabet = platform::Base64Alphabet::WebSafe});
    if (!blob) return std::string("not web-safe Base64");
    const size_t wrappedLength = key.sizeInBits() / 8;
    // The bare 16 is one AES block, the least ciphertext accepted. With a 2048-bit key the wrapped
    // part is 256 bytes and the minimum is 5 + 256 + 5 + 16 + 16 + 20 = 318.
    const size_t minimum = kKeyIdentifierLength + wrappedLength + kCheckLength + kIVLength + 16 + kMACLength;
    if (blob->size() < minimum) return std::string("too short");
    const std::span<const uint8_t> bytes(*blob);

    const auto identifier = bytes.first(kKeyIdentifierLength);
    // An expected identifier that is not five bytes long fails for every blob, the empty one from
    // developmentKeyIdentifier included.
    if (!sameBytes(identifier, keyIdentifier)) return std::string("unknown key identifier");

    const auto material = key.decryptOAEPSHA1(bytes.subspan(kKeyIdentifierLength, wrappedLength));
    if (!material) return std::string("key record does not decrypt");
    const std::span<const uint8_t> record(*material);
    // The 38 bytes are four fixed ones, the AES key at 4 to 19, two fixed ones, and the HMAC key
    // at 22 to 37. The size is tested first so that the indexing stays in range.
    if (record.size() != 38 || record[0] != 0x08 || record[1] != 0x03 || record[2] != 0x12 || record[3] != 0x10 ||
        record[20] != 0x1A || record[21] != 0x10)
        return std::string("malformed key record");
    const auto aesKey = record.subspan(4, kSymmetricKeyLength);
    const auto hmacKey = record.subspan(22, kSymmetricKeyLength);

    const auto body = bytes.subspan(kKeyIdentifierLength + wrappedLength);
    // Runs from the leading 00 byte to the end of the ciphertext, so the check bytes and the IV
    // are covered by the HMAC too.
    const auto authenticated = body.first(body.size() - kMACLength);
    if (!sameBytes(platform::hmac(platform::DigestAlgorithm::SHA1, hmacKey, authenticated), body.last(kMACLength)))
        return std::string("HMAC mismatch");

    // The key check hashes 36 bytes: this four-byte prefix, the AES key and then the HMAC key.
    // Only the first four digest bytes are compared.
    std::vector<uint8_t> hashed{0x00, 0x00, 0x00, 0x10};
    hashed.insert(hashed.end(), aesKey.begin(), aesKey.end());
    hashed.insert(hashed.end(), hmacKey.begin(), hmacKey.end());
    const auto digest = platform::digest(platform::DigestAlgorithm::SHA1, hashed);
    if (body[0] != 0x00 || !sameBytes(body.subspan(1, 4), std::span(digest).first(4))) return std::string("key check mismatch");

    const auto iv = body.subspan(kCheckLength, kIVLength);
    // Cut from `authenticated` and not from `body`, which would leave the 20 HMAC bytes on the
    // end. At the minimum length this is 57 - 20 - 21 = 16 bytes.
    const auto ciphertext = authenticated.subspan(kCheckLength + kIVLength);
    const auto plaintext = platform::aes128CBCDecrypt(aesKey, iv, ciphertext);
    if (!plaintext) return std::string("ciphertext does not decrypt");
    return OpenedBlob{std::vector<uint8_t>(identifier.begin(), identifier.end()), blob->size(),
                      std::string(plaintext->begin(), plaintext->end())};
}

std::variant<const platform::RSAPrivateKey*, std::string> developmentKey() {
    // The static is initialised once, even with several threads calling. A failed load is kept as
    // well, so a key file added later is only seen after a restart.
    static const std::variant<platform::RSAPrivateKey, std::string> loaded =
        []() -> std::variant<platform::RSAPrivateKey, std::string> {
        const auto pem = readFile(DEVSERVER_BLOB_PRIVATE_KEY_FILE);
        if (!pem) return std::string("missing development blob key");
        auto key = platform::RSAPrivateKey::fromPEM(*pem);
        if (!key) return std::string("unreadable development blob key");
        return std::move(key).value();
    }();
    // Points into the static above: valid until the process ends and not the caller's to free.
    if (const auto* key = std::get_if<platform::RSAPrivateKey>(&loaded)) return key;
    return std::get<std::string>(loaded);
}

const std::vector<uint8_t>& developmentKeyIdentifier() {
    static const std::vector<uint8_t> identifier = [] {
        const auto der = readFile(DEVSERVER_BLOB_PUBLIC_KEY_DER_FILE);
        // A missing file gives an empty identifier, and openBlob then answers "unknown key
        // identifier".
        if (!der) return std::vector<uint8_t>{};
        auto digest = platform::digest(platform::DigestAlgorithm::SHA1, *der);
        // SHA-1 gives 20 bytes; the first five are kept, the length openBlob compares.
        digest.resize(kKeyIdentifierLength);
        return digest;
    }();
    return identifier;
}

}  // namespace devserver::blob
