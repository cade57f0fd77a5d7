/*
 * Encrypts and decrypts whole buffers in one call through OpenSSL's EVP interface. Both public
 * functions pass through one helper, which checks the sizes, sets up a fresh context, feeds the
 * input and finishes the padding. No state outlives a call, and a failure at any step gives
 * nullopt, not partial output.
 */
#include "platform/util/AES.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace platform {
namespace {

constexpr size_t kBlock = 16;

std::optional<std::vector<uint8_t>> run(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                        std::span<const uint8_t> input) {
    // OpenSSL takes lengths as int; the two blocks of margin keep the padded length within int
    // too.
    if (key.size() != 16 || iv.size() != 16 || input.size() > INT_MAX - 2 * kBlock) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes become 32 in a buffer of
    // 36.
    std::vector<uint8_t> out(input.size() + kBlock);
    int written = 0;
    int finalWritten = 0;
    static const uint8_t kEmpty = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.empty() ? &kEmpty : input.data(),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + written, &finalWritten) != 1) {
        return std::nullopt;
    }
    // Drops the unused tail: a decrypted 32-byte ciphertext shrinks to between 16 and 31 bytes.
    out.resize(static_cast<size_t>(written + finalWritten));
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> aes128CBCEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                                     std::span<const uint8_t> plaintext) {
    return run(true, key, iv, plaintext);
}

std::optional<std::vector<uint8_t>> aes128CBCDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                                     std::span<const uint8_t> ciphertext) {
    if (ciphertext.empty() || ciphertext.size() % kBlock != 0) {
        return std::nullopt;
    }
    return run(false, key, iv, ciphertext);
}

}  // namespace platform
