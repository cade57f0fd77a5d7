#include "platform/util/HMAC.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

std::vector<uint8_t> hmac(DigestAlgorithm algorithm, std::span<const uint8_t> key, std::span<const uint8_t> data) {
    const EVP_MD* md = algorithm == DigestAlgorithm::MD5    ? EVP_md5()
                       : algorithm == DigestAlgorithm::SHA1 ? EVP_sha1()
                                                            : EVP_sha256();
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // An empty key is valid; OpenSSL wants a non-null pointer for it.
    static const uint8_t kNoKey = 0;
    if (HMAC(md, key.empty() ? &kNoKey : key.data(), static_cast<int>(key.size()), data.data(), data.size(),
             out.data(), &length) == nullptr) {
        // Only an allocation failure inside the library gets here.
        std::fprintf(stderr, "HMAC computation failed\n");
        std::abort();
    }
    out.resize(length);
    return out;
}

}  // namespace platform
