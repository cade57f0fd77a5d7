#include "platform/util/RSAPrivateKey.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace platform {

struct RSAPrivateKey::Key {
    explicit Key(EVP_PKEY* k) : pkey(k) {}
    ~Key() { EVP_PKEY_free(pkey); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    EVP_PKEY* pkey;
};

namespace {

Error failure(std::string description) {
    return Error::withDescription(kOSStatusErrorDomain, kErrSecParam, std::move(description));
}

struct Deleter {
    void operator()(BIO* b) const { BIO_free(b); }
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

Result<RSAPrivateKey> RSAPrivateKey::generate(unsigned bits) {
    if (bits < 1024 || bits > 8192) {
        return failure("RSA key size must be between 1024 and 8192 bits");
    }
    EVP_PKEY* pkey = EVP_RSA_gen(bits);
    if (pkey == nullptr) {
        return failure("RSA key generation failed");
    }
    return RSAPrivateKey(std::make_shared<const Key>(pkey));
}

Result<RSAPrivateKey> RSAPrivateKey::fromPEM(std::string_view pem) {
    if (pem.empty() || pem.size() > 65536) {
        return failure("RSA private key creation from data failed");
    }
    std::unique_ptr<BIO, Deleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // No passphrase callback: an encrypted key fails instead of prompting on the terminal.
    EVP_PKEY* pkey = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, [](char*, int, int, void*) { return 0; },
                                                   nullptr)
                         : nullptr;
    if (pkey == nullptr) {
        return failure("RSA private key creation from data failed");
    }
    if (EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA) {
        EVP_PKEY_free(pkey);
        return failure("The key is not an RSA private key");
    }
    return RSAPrivateKey(std::make_shared<const Key>(pkey));
}

std::string RSAPrivateKey::toPEM() const {
    std::unique_ptr<BIO, Deleter> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), key_->pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return std::string();
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

std::vector<uint8_t> RSAPrivateKey::publicKeyDER() const {
    unsigned char* out = nullptr;
    const int length = i2d_PUBKEY(key_->pkey, &out);
    if (length <= 0) {
        return {};
    }
    std::vector<uint8_t> der(out, out + length);
    OPENSSL_free(out);
    return der;
}

RSAPublicKey RSAPrivateKey::publicKey() const {
    // Our own key's public half always imports.
    return RSAPublicKey::fromDER(publicKeyDER()).value();
}

size_t RSAPrivateKey::sizeInBits() const { return static_cast<size_t>(EVP_PKEY_get_bits(key_->pkey)); }

Result<std::vector<uint8_t>> RSAPrivateKey::signPSSSHA256(std::span<const uint8_t> message) const {
    std::unique_ptr<EVP_MD_CTX, Deleter> md(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;  // owned by `md`
    size_t length = 0;
    if (!md || EVP_DigestSignInit(md.get(), &pctx, EVP_sha256(), nullptr, key_->pkey) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) != 1 ||
        EVP_DigestSign(md.get(), nullptr, &length, message.data(), message.size()) != 1) {
        return failure("RSA-PSS signing failed");
    }
    std::vector<uint8_t> signature(length);
    if (EVP_DigestSign(md.get(), signature.data(), &length, message.data(), message.size()) != 1) {
        return failure("RSA-PSS signing failed");
    }
    signature.resize(length);
    return signature;
}

Result<std::vector<uint8_t>> RSAPrivateKey::decryptOAEPSHA1(std::span<const uint8_t> ciphertext) const {
    std::unique_ptr<EVP_PKEY_CTX, Deleter> ctx(EVP_PKEY_CTX_new(key_->pkey, nullptr));
    size_t length = 0;
    if (ciphertext.empty() || !ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &length, ciphertext.data(), ciphertext.size()) != 1) {
        return failure("RSA-OAEP decryption failed");
    }
    std::vector<uint8_t> plain(length);
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &length, ciphertext.data(), ciphertext.size()) != 1) {
        return failure("RSA-OAEP decryption failed");
    }
    plain.resize(length);
    return plain;
}

}  // namespace platform
