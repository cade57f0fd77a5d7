// Search answers from the catalogue: decoding never crashes, and an artwork address it returns
// never still names the small size.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/player/iTunesService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto url = app::iTunesService::artworkURLFromResponse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (url.ok() && *url && url->value().find("100x100") != std::string::npos) std::abort();
    return 0;
}
