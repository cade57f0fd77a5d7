// Decodes arbitrary text as Base64 in every mode; whatever decodes must survive an encode and
// decode round trip unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/util/Base64.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto alphabet : {Base64Alphabet::Standard, Base64Alphabet::WebSafe}) {
        for (const bool ignoreUnknown : {false, true}) {
            const auto decoded = base64Decode(text, {alphabet, ignoreUnknown});
            if (!decoded) {
                continue;
            }
            if (decoded->size() > size) {
                std::abort();
            }
            for (const auto padding : {Base64Padding::Include, Base64Padding::Omit}) {
                if (padding == Base64Padding::Omit && alphabet == Base64Alphabet::Standard) {
                    continue;  // standard decoding requires the padding
                }
                const auto again = base64Decode(base64Encode(*decoded, alphabet, padding), {alphabet, false});
                if (!again || *again != *decoded) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}
