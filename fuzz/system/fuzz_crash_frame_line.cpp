// Reads arbitrary text as a crash record's frame line; whatever parses must print back to exactly
// the same text.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/system/CallStack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto frame = platform::CallStack::parseFrameLine(text);
    if (!frame) return 0;
    char offset[19];
    char address[19];
    std::snprintf(offset, sizeof offset, "0x%016" PRIx64, frame->offset);
    std::snprintf(address, sizeof address, "0x%016" PRIx64, frame->address);
    if (frame->symbol + "\t" + offset + "\t" + frame->image + "\t" + address != text) std::abort();
    return 0;
}
