#include "platform/util/RSAPublicKey.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "platform/util/Base64.h"

namespace platform {
namespace {

// A key pair made at run time, and the private-key operations our public-key side must match.
class TestKeyPair {
public:
    explicit TestKeyPair(unsigned bits) : pkey_(EVP_RSA_gen(bits), &EVP_PKEY_free) {}

    std::vector<uint8_t> subjectPublicKeyInfo() const {
        unsigned char* out = nullptr;
        const int length = i2d_PUBKEY(pkey_.get(), &out);
        std::vector<uint8_t> der(out, out + length);
        OPENSSL_free(out);
        return der;
    }

    std::vector<uint8_t> pkcs1PublicKey() const {
        unsigned char* out = nullptr;
        const int length = i2d_PublicKey(pkey_.get(), &out);
        std::vector<uint8_t> der(out, out + length);
        OPENSSL_free(out);
        return der;
    }

    std::vector<uint8_t> signPSS(std::span<const uint8_t> message, int saltLength) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_PKEY_CTX* pctx = nullptr;
        EXPECT_EQ(EVP_DigestSignInit(md.get(), &pctx, EVP_sha256(), nullptr, pkey_.get()), 1);
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING), 1);
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, saltLength), 1);
        size_t length = 0;
        EXPECT_EQ(EVP_DigestSign(md.get(), nullptr, &length, message.data(), message.size()), 1);
        std::vector<uint8_t> signature(length);
        EXPECT_EQ(EVP_DigestSign(md.get(), signature.data(), &length, message.data(), message.size()), 1);
        signature.resize(length);
        return signature;
    }

    std::optional<std::vector<uint8_t>> decryptOAEPSHA1(std::span<const uint8_t> ciphertext) const {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(pkey_.get(), nullptr),
                                                                        &EVP_PKEY_CTX_free);
        if (EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
            EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) != 1) {
            return std::nullopt;
        }
        size_t length = 0;
        if (EVP_PKEY_decrypt(ctx.get(), nullptr, &length, ciphertext.data(), ciphertext.size()) != 1) {
            return std::nullopt;
        }
        std::vector<uint8_t> plain(length);
        if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &length, ciphertext.data(), ciphertext.size()) != 1) {
            return std::nullopt;
        }
        plain.resize(length);
        return plain;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey_;
};

std::string pemBlock(const char* label, std::span<const uint8_t> der) {
    const std::string body = base64Encode(der);
    std::string pem = std::string("-----BEGIN ") + label + "-----\n";
    for (size_t i = 0; i < body.size(); i += 64) {
        pem += body.substr(i, 64) + "\n";
    }
    return pem + "-----END " + label + "-----\n";
}

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

class RSAPublicKeyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { keys_ = new TestKeyPair(1024); }
    static void TearDownTestSuite() {
        delete keys_;
        keys_ = nullptr;
    }
    static TestKeyPair* keys_;
};
TestKeyPair* RSAPublicKeyTest::keys_ = nullptr;

TEST_F(RSAPublicKeyTest, ImportsEveryEncoding) {
    const auto spki = keys_->subjectPublicKeyInfo();
    const auto pkcs1 = keys_->pkcs1PublicKey();
    struct Case {
        const char* name;
        Result<RSAPublicKey> key;
    };
    const Case cases[] = {
        {"SPKI DER", RSAPublicKey::fromDER(spki)},
        {"PKCS#1 DER", RSAPublicKey::fromDER(pkcs1)},
        {"SPKI PEM", RSAPublicKey::fromPEM(pemBlock("PUBLIC KEY", spki))},
        {"PKCS#1 PEM", RSAPublicKey::fromPEM(pemBlock("RSA PUBLIC KEY", pkcs1))},
        {"Base64", RSAPublicKey::fromBase64(base64Encode(spki))},
        {"web-safe Base64", RSAPublicKey::fromBase64(base64Encode(spki, Base64Alphabet::WebSafe, Base64Padding::Omit))},
    };
    const std::vector<uint8_t> message = bytes("the whole response body");
    const std::vector<uint8_t> signature = keys_->signPSS(message, RSA_PSS_SALTLEN_DIGEST);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.key.ok()) << c.key.error().localizedDescription();
        EXPECT_EQ(c.key->sizeInBits(), 1024u);
        const Result<bool> verified = c.key->verifyPSSSHA256(message, signature);
        ASSERT_TRUE(verified.ok());
        EXPECT_TRUE(*verified);
    }
}

TEST_F(RSAPublicKeyTest, RejectsBadKeys) {
    auto truncated = keys_->subjectPublicKeyInfo();
    truncated.resize(truncated.size() - 1);
    auto trailing = keys_->subjectPublicKeyInfo();
    trailing.push_back(0);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ec(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    unsigned char* ecOut = nullptr;
    const int ecLength = i2d_PUBKEY(ec.get(), &ecOut);
    const std::vector<uint8_t> ecDer(ecOut, ecOut + ecLength);
    OPENSSL_free(ecOut);

    struct Case {
        const char* name;
        Result<RSAPublicKey> key;
    };
    const Case cases[] = {
        {"empty", RSAPublicKey::fromDER({})},
        {"garbage", RSAPublicKey::fromDER(bytes("not a key at all"))},
        {"truncated", RSAPublicKey::fromDER(truncated)},
        {"trailing bytes", RSAPublicKey::fromDER(trailing)},
        {"elliptic-curve key", RSAPublicKey::fromDER(ecDer)},
        {"bad Base64", RSAPublicKey::fromBase64("***")},
        {"empty PEM", RSAPublicKey::fromPEM("-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n")},
        {"unterminated PKCS#1 PEM", RSAPublicKey::fromPEM("-----BEGIN RSA PUBLIC KEY-----\nAAAA")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.key.ok());
        EXPECT_EQ(c.key.error().domain(), kOSStatusErrorDomain);
        EXPECT_EQ(c.key.error().code(), kErrSecParam);
    }
}

TEST_F(RSAPublicKeyTest, VerificationFailures) {
    const auto key = RSAPublicKey::fromDER(keys_->subjectPublicKeyInfo());
    ASSERT_TRUE(key.ok());
    const std::vector<uint8_t> message = bytes("{\"ok\":true}");
    const std::vector<uint8_t> signature = keys_->signPSS(message, RSA_PSS_SALTLEN_DIGEST);

    auto tamperedSignature = signature;
    tamperedSignature[10] ^= 0x01;
    auto tamperedMessage = message;
    tamperedMessage.back() ^= 0x20;
    const TestKeyPair otherKeys(1024);

    struct Case {
        const char* name;
        std::vector<uint8_t> message, signature;
    };
    const Case cases[] = {
        {"tampered signature", message, tamperedSignature},
        {"tampered message", tamperedMessage, signature},
        {"signed by another key", message, otherKeys.signPSS(message, RSA_PSS_SALTLEN_DIGEST)},
        {"other salt length", message, keys_->signPSS(message, 20)},
        {"empty signature", message, {}},
        {"short signature", message, std::vector<uint8_t>(signature.begin(), signature.end() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<bool> verified = key->verifyPSSSHA256(c.message, c.signature);
        ASSERT_FALSE(verified.ok());
        EXPECT_EQ(verified.error().domain(), kOSStatusErrorDomain);
        EXPECT_EQ(verified.error().code(), kErrSecVerifyFailed);
    }
}

TEST_F(RSAPublicKeyTest, OAEPEncryptionRoundTrip) {
    const auto key = RSAPublicKey::fromDER(keys_->pkcs1PublicKey());
    ASSERT_TRUE(key.ok());
    // 1024-bit key: up to 128 - 42 = 86 bytes.
    for (const size_t length : {size_t{0}, size_t{1}, size_t{32}, size_t{86}}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> plain(length);
        for (size_t i = 0; i < length; ++i) {
            plain[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        const auto cipher = key->encryptOAEPSHA1(plain);
        ASSERT_TRUE(cipher.ok());
        EXPECT_EQ(cipher->size(), 128u);
        EXPECT_EQ(keys_->decryptOAEPSHA1(*cipher), plain);
        // OAEP is randomized: the same plaintext never gives the same ciphertext twice.
        EXPECT_NE(*key->encryptOAEPSHA1(plain), *cipher);
    }
    const auto tooLong = key->encryptOAEPSHA1(std::vector<uint8_t>(87));
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().code(), kErrSecParam);
}

}  // namespace
}  // namespace platform
