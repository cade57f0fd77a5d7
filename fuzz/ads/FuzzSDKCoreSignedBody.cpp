// The signed SDK Core page: the body parser keeps everything after the first colon as the page,
// and no input forges a signature under the built-in key. Input: header text, a newline, the body.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ads/core/js/GADSDKCoreSignature.h"
#include "ads/core/js/GADSDKCoreSigningKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view body = newline == std::string_view::npos ? input : input.substr(newline + 1);

    if (auto parsed = GADSDKCoreSignedBodyFromText(body)) {
        if (parsed->html.empty() || !std::isfinite(parsed->signingTime)) std::abort();
        if (body.substr(body.find(':') + 1) != parsed->html) std::abort();
    }
    if (newline != std::string_view::npos) {
        const std::span<const uint8_t> bytes(data + newline + 1, size - newline - 1);
        if (GADSDKCoreVerifiedHTML(std::string(input.substr(0, newline)), bytes, 0, 1e18,
                                   GADSDKCoreSigningPublicKeyBase64())) {
            std::abort();
        }
    }
    return 0;
}
