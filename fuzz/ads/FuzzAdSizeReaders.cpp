// Ad sizes read from server answers and boxed values. Whatever the input, a size read from a
// dictionary boxes and unboxes to itself, describes itself, and equals itself.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/formats/banner/GADAdSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    const platform::Value& value = parsed.value();

    const GADAdSize unboxed = GADAdSizeFromNSValue(&value);
    (void)GADAdSizeDescription(unboxed);

    const GADAdSize read = GADAdSizeFromDictionary(value.asDictionary());
    if (read.size.width != read.size.width || read.size.height != read.size.height) return 0;
    const platform::Value boxed = GADAdSizeToNSValue(read);
    const GADAdSize back = GADAdSizeFromNSValue(&boxed);
    if (back.flags != read.flags || back.size.width != read.size.width || back.size.height != read.size.height) {
        std::abort();
    }
    if (!GADAdSizeEqualToAdSize(read, read)) std::abort();
    if (GADAdSizeDescription(read).empty()) std::abort();
    if (GADAdSizeIsFluid(read) && !(read.flags & kGADAdSizeFlagFluid)) std::abort();
    return 0;
}
