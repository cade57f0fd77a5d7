#include "platform/util/RSAPrivateKey.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace platform {
namespace {

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(RSAPrivateKeyTest, SignsWhatThePublicKeyVerifies) {
    const auto key = RSAPrivateKey::generate(1024);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(key->sizeInBits(), 1024u);
    const auto message = bytes("<html>SDK core</html>");
    const auto signature = key->signPSSSHA256(message);
    ASSERT_TRUE(signature.ok());
    const auto publicKey = RSAPublicKey::fromDER(key->publicKeyDER());
    ASSERT_TRUE(publicKey.ok());
    EXPECT_TRUE(publicKey->verifyPSSSHA256(message, *signature).ok());
    EXPECT_FALSE(publicKey->verifyPSSSHA256(bytes("<html>other</html>"), *signature).ok());
    // PSS is randomized.
    EXPECT_NE(*key->signPSSSHA256(message), *signature);
}

TEST(RSAPrivateKeyTest, DecryptsWhatThePublicKeyEncrypts) {
    const auto key = RSAPrivateKey::generate(1024);
    ASSERT_TRUE(key.ok());
    const auto material = bytes("38 bytes of wrapped key material....!!");
    const auto cipher = key->publicKey().encryptOAEPSHA1(material);
    ASSERT_TRUE(cipher.ok());
    EXPECT_EQ(key->decryptOAEPSHA1(*cipher).value(), material);
    auto tampered = *cipher;
    tampered[5] ^= 1;
    EXPECT_FALSE(key->decryptOAEPSHA1(tampered).ok());
    EXPECT_FALSE(key->decryptOAEPSHA1({}).ok());
}

TEST(RSAPrivateKeyTest, PEMRoundTripAndBadInput) {
    const auto key = RSAPrivateKey::generate(1024);
    ASSERT_TRUE(key.ok());
    const std::string pem = key->toPEM();
    EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
    const auto again = RSAPrivateKey::fromPEM(pem);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->publicKeyDER(), key->publicKeyDER());

    // A passphrase-protected key is refused, never prompted for.
    std::string encrypted;
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                     &BIO_free);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
            PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
        ASSERT_TRUE(pkey);
        std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
        char passphrase[] = "secret";
        ASSERT_EQ(PEM_write_bio_PKCS8PrivateKey(out.get(), pkey.get(), EVP_aes_128_cbc(), passphrase, 6, nullptr,
                                                nullptr),
                  1);
        char* data = nullptr;
        const long length = BIO_get_mem_data(out.get(), &data);
        encrypted.assign(data, static_cast<size_t>(length));
    }
    ASSERT_NE(encrypted.find("ENCRYPTED PRIVATE KEY"), std::string::npos);
    for (const std::string& bad : {std::string(), std::string("garbage"), pem.substr(0, pem.size() / 2), encrypted}) {
        const auto result = RSAPrivateKey::fromPEM(bad);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code(), kErrSecParam);
    }
    EXPECT_FALSE(RSAPrivateKey::generate(512).ok());
}

}  // namespace
}  // namespace platform
