// Any blob text: opening never crashes or reads out of bounds, and an opened blob names the key
// it was checked against.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "devserver/blob/BlobOpener.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto key = platform::RSAPrivateKey::generate(1024);
    if (!key) std::abort();
    static const std::vector<uint8_t> identifier{1, 2, 3, 4, 5};
    const auto opened =
        devserver::blob::openBlob(std::string_view(reinterpret_cast<const char*>(data), size), *key, identifier);
    if (const auto* blob = std::get_if<devserver::blob::OpenedBlob>(&opened); blob && blob->keyIdentifier != identifier)
        std::abort();
    return 0;
}
