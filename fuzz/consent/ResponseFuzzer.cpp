// Any body the consent service may send: parsing never crashes, and what it reads is what a
// well-typed answer holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "consent/UMPInfoUpdateResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto info = UMPParseInfoUpdateBody(std::span<const uint8_t>(data, size));
    if (!info.ok()) {
        if (info.error().code() != 3) std::abort();
        return 0;
    }
    const UMPInfoUpdateResponse response = UMPInfoUpdateResponse::fromDictionary(*info);
    for (const UMPResponseAction& action : response.actions) {
        if (action.arguments) (void)platform::Value(*action.arguments).toJSON();
    }
    // The guard prefix is cut at most once and never grows the text.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (UMPStripGuardPrefix(text).size() > size) std::abort();
    return 0;
}
