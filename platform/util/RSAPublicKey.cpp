#include "platform/util/RSAPublicKey.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <string>

#include "platform/util/Base64.h"

namespace platform {

struct RSAPublicKey::Key {
    explicit Key(EVP_PKEY* k) : pkey(k) {}
    ~Key() { EVP_PKEY_free(pkey); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    EVP_PKEY* pkey;
};

namespace {

Error keyError(std::string description) {
    return Error::withDescription(kOSStatusErrorDomain, kErrSecParam, std::move(description));
}

Result<std::shared_ptr<const RSAPublicKey::Key>> adopt(EVP_PKEY* pkey) {
    if (pkey == nullptr) {
        return keyError("RSA public key creation from data failed");
    }
    if (EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA) {
        EVP_PKEY_free(pkey);
        return keyError("The key is not an RSA public key");
    }
    return std::shared_ptr<const RSAPublicKey::Key>(std::make_shared<RSAPublicKey::Key>(pkey));
}

struct ContextDeleter {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    void operator()(BIO* b) const { BIO_free(b); }
};

}  // namespace

Result<RSAPublicKey> RSAPublicKey::fromDER(std::span<const uint8_t> der) {
    if (der.empty() || der.size() > 16384) {
        return keyError("RSA public key creation from data failed");
    }
    const long length = static_cast<long>(der.size());
    // SubjectPublicKeyInfo first; the bare PKCS#1 form second. Either must use every byte.
    const unsigned char* p = der.data();
    EVP_PKEY* pkey = d2i_PUBKEY(nullptr, &p, length);
    if (pkey != nullptr && p != der.data() + der.size()) {
        EVP_PKEY_free(pkey);
        pkey = nullptr;
    }
    if (pkey == nullptr) {
        p = der.data();
        pkey = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, length);
        if (pkey != nullptr && p != der.data() + der.size()) {
            EVP_PKEY_free(pkey);
            pkey = nullptr;
        }
    }
    auto key = adopt(pkey);
    if (!key) {
        return key.error();
    }
    return RSAPublicKey(*key);
}

Result<RSAPublicKey> RSAPublicKey::fromPEM(std::string_view pem) {
    if (pem.size() > 65536) {
        return keyError("RSA public key creation from data failed");
    }
    if (pem.find("-----BEGIN RSA PUBLIC KEY-----") != std::string_view::npos) {
        // PKCS#1: decode the Base64 body ourselves and take the DER path.
        const size_t begin = pem.find('\n', pem.find("-----BEGIN RSA PUBLIC KEY-----"));
        const size_t end = pem.find("-----END RSA PUBLIC KEY-----");
        if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
            return keyError("RSA public key creation from data failed");
        }
        const auto der = base64Decode(pem.substr(begin, end - begin), {Base64Alphabet::Standard, true});
        if (!der) {
            return keyError("RSA public key creation from data failed");
        }
        return fromDER(*der);
    }
    std::unique_ptr<BIO, ContextDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return keyError("RSA public key creation from data failed");
    }
    EVP_PKEY* pkey = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    auto key = adopt(pkey);
    if (!key) {
        return key.error();
    }
    return RSAPublicKey(*key);
}

Result<RSAPublicKey> RSAPublicKey::fromBase64(std::string_view text) {
    const auto der = base64Decode(text, {Base64Alphabet::WebSafe, false});
    if (!der) {
        return keyError("RSA public key creation from data failed");
    }
    return fromDER(*der);
}

size_t RSAPublicKey::sizeInBits() const { return static_cast<size_t>(EVP_PKEY_get_bits(key_->pkey)); }

Result<std::vector<uint8_t>> RSAPublicKey::encryptOAEPSHA1(std::span<const uint8_t> plaintext) const {
    const size_t keyBytes = static_cast<size_t>(EVP_PKEY_get_size(key_->pkey));
    if (keyBytes < 42 || plaintext.size() > keyBytes - 42) {
        return Error::withDescription(kOSStatusErrorDomain, kErrSecParam, "RSA-OAEP plaintext is too long");
    }
    std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> ctx(EVP_PKEY_CTX_new(key_->pkey, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) != 1) {
        return Error::withDescription(kOSStatusErrorDomain, kErrSecParam, "RSA-OAEP encryption failed");
    }
    size_t length = keyBytes;
    std::vector<uint8_t> out(length);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, plaintext.data(), plaintext.size()) != 1) {
        return Error::withDescription(kOSStatusErrorDomain, kErrSecParam, "RSA-OAEP encryption failed");
    }
    out.resize(length);
    return out;
}

Result<bool> RSAPublicKey::verifyPSSSHA256(std::span<const uint8_t> message, std::span<const uint8_t> signature) const {
    const Error failed =
        Error::withDescription(kOSStatusErrorDomain, kErrSecVerifyFailed, "RSA-PSS signature verification failed");
    if (signature.size() != static_cast<size_t>(EVP_PKEY_get_size(key_->pkey))) {
        return failed;
    }
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> md(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;  // owned by `md`
    if (!md || EVP_DigestVerifyInit(md.get(), &pctx, EVP_sha256(), nullptr, key_->pkey) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) != 1) {
        return failed;
    }
    if (EVP_DigestVerify(md.get(), signature.data(), signature.size(), message.data(), message.size()) != 1) {
        return failed;
    }
    return true;
}

}  // namespace platform
