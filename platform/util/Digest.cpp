/*
 * Computes message digests through OpenSSL's EVP interface, as raw bytes or hexadecimal text. The
 * text overloads only reinterpret their characters as bytes, and every digest ends up in the one
 * function that calls the library.
 */
#include "platform/util/Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

#include "platform/util/Hex.h"

namespace platform {
namespace {

const EVP_MD* messageDigest(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::MD5:
            return EVP_md5();
        case DigestAlgorithm::SHA1:
            return EVP_sha1();
        case DigestAlgorithm::SHA256:
            return EVP_sha256();
    }
    // Reached only by a value outside the enumerators, which is treated as SHA-256.
    return EVP_sha256();
}

// The span borrows the characters without copying, so it must not outlive them.
std::span<const uint8_t> asBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

size_t digestLength(DigestAlgorithm algorithm) {
    return static_cast<size_t>(EVP_MD_get_size(messageDigest(algorithm)));
}

std::vector<uint8_t> digest(DigestAlgorithm algorithm, std::span<const uint8_t> bytes) {
    // Sized for the longest digest the library supports, then cut to the length actually reported.
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // One-shot digests of in-memory data only fail when the library cannot allocate.
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, messageDigest(algorithm), nullptr) != 1) {
        std::fprintf(stderr, "message digest failed\n");
        std::abort();
    }
    out.resize(length);
    return out;
}

std::vector<uint8_t> digest(DigestAlgorithm algorithm, std::string_view bytes) {
    return digest(algorithm, asBytes(bytes));
}

std::string hexDigest(DigestAlgorithm algorithm, std::span<const uint8_t> bytes) {
    return hexEncode(digest(algorithm, bytes));
}

std::string hexDigest(DigestAlgorithm algorithm, std::string_view bytes) {
    return hexEncode(digest(algorithm, asBytes(bytes)));
}

}  // namespace platform
