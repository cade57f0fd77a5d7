// The "icy-metaint" header value from a station: parsing never fails unsafely, an accepted
// interval is in range, and its decimal text reads back as the same interval.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/audio/ICYMetadataInterval.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const auto interval = platform::parseICYMetadataInterval(value);
    if (!interval) return 0;
    check(*interval >= 1 && *interval <= platform::kICYMaxMetadataInterval);
    check(platform::parseICYMetadataInterval(std::to_string(*interval)) == interval);
    check(value.find_first_not_of(" \t0123456789") == std::string_view::npos);
    return 0;
}
