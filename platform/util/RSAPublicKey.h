#pragma once
// An RSA public key: imported from DER (SubjectPublicKeyInfo or PKCS#1 RSAPublicKey), PEM or
// Base64 text; encrypts with RSA-OAEP (SHA-1) and verifies RSA-PSS (SHA-256) signatures.
//
// Failures are Errors in "NSOSStatusErrorDomain" with the phone's status codes. A key object is
// immutable and may be used from several threads at once.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"

namespace platform {

inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr int64_t kErrSecParam = -50;
inline constexpr int64_t kErrSecVerifyFailed = -67808;

class RSAPublicKey {
public:
    static Result<RSAPublicKey> fromDER(std::span<const uint8_t> der);
    // "-----BEGIN PUBLIC KEY-----" or "-----BEGIN RSA PUBLIC KEY-----" blocks.
    static Result<RSAPublicKey> fromPEM(std::string_view pem);
    // The DER bytes as Base64 text, standard or web-safe alphabet.
    static Result<RSAPublicKey> fromBase64(std::string_view text);

    size_t sizeInBits() const;

    // RSA-OAEP with SHA-1 and MGF1-SHA-1, empty label. Fails (kErrSecParam) when the plaintext is
    // longer than the key allows (key bytes - 42).
    Result<std::vector<uint8_t>> encryptOAEPSHA1(std::span<const uint8_t> plaintext) const;

    // Verifies an RSA-PSS signature over SHA-256 of `message` (MGF1-SHA-256, salt as long as the
    // digest). Success when the signature is valid; kErrSecVerifyFailed otherwise.
    Result<bool> verifyPSSSHA256(std::span<const uint8_t> message, std::span<const uint8_t> signature) const;

    struct Key;

private:
    explicit RSAPublicKey(std::shared_ptr<const Key> key) : key_(std::move(key)) {}
    std::shared_ptr<const Key> key_;
};

}  // namespace platform
