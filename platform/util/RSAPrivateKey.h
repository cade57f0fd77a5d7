#pragma once
// An RSA private key, for the side that signs and decrypts what RSAPublicKey verifies and
// encrypts: the local stand-in servers and tests. Immutable; usable from several threads.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/util/RSAPublicKey.h"

namespace platform {

class RSAPrivateKey {
public:
    // A fresh key with a modulus of `bits` (at least 1024) and exponent 65537.
    static Result<RSAPrivateKey> generate(unsigned bits);
    // "-----BEGIN PRIVATE KEY-----" (PKCS#8) or "-----BEGIN RSA PRIVATE KEY-----" (PKCS#1),
    // unencrypted.
    static Result<RSAPrivateKey> fromPEM(std::string_view pem);

    // Unencrypted PKCS#8 PEM text.
    std::string toPEM() const;
    // The public half as DER SubjectPublicKeyInfo.
    std::vector<uint8_t> publicKeyDER() const;
    RSAPublicKey publicKey() const;
    size_t sizeInBits() const;

    // RSA-PSS over SHA-256 of `message`, MGF1-SHA-256, salt as long as the digest.
    Result<std::vector<uint8_t>> signPSSSHA256(std::span<const uint8_t> message) const;
    // Reverses RSAPublicKey::encryptOAEPSHA1; an Error (kErrSecParam) for anything else.
    Result<std::vector<uint8_t>> decryptOAEPSHA1(std::span<const uint8_t> ciphertext) const;

    struct Key;

private:
    explicit RSAPrivateKey(std::shared_ptr<const Key> key) : key_(std::move(key)) {}
    std::shared_ptr<const Key> key_;
};

}  // namespace platform
