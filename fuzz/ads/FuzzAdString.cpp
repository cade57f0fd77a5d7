// Ad strings as a publisher's server hands them back. Whatever is read must be what the text
// holds: a render identifier never holds a ":", and without one the maximum count is 0.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/request/load/GADAdStringFields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto fields = GADAdStringFieldsFromAdString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!fields) return 0;
    if (fields->renderID && fields->renderID->find(':') != std::string::npos) std::abort();
    if (!fields->renderID && fields->maxRenderCount != 0) std::abort();
    return 0;
}
