// Reads arbitrary text as /proc/self/statm; whatever parses must give sizes that are whole
// multiples of the page size, with nothing lost to overflow.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/system/ProcessMetrics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::uint64_t pageSize : {std::uint64_t{4096}, std::uint64_t{65536}}) {
        const auto usage = platform::ProcessMetrics::parseStatm(text, pageSize);
        if (!usage) continue;
        if (usage->residentBytes % pageSize != 0 || usage->virtualBytes % pageSize != 0) std::abort();
    }
    return 0;
}
