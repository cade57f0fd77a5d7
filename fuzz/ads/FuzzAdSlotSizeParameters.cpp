// Collected signals, which carry page-supplied values ("p_signals" with its pattern and suffix),
// turned into slot and size values. Whatever comes in, the values keep their forms: "sz" is sizes
// joined by "|", "adk" decimal digits, and "sra_urls" "slotname=" entries.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ads/request/slot/GADAdSlotSizeParameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed || !parsed->isDictionary()) return 0;
    const auto parameters = GADAdSlotSizeParameters(*parsed->asDictionary());
    if (auto adk = parameters.find("adk"); adk != parameters.end()) {
        const std::string& text = *adk->second.asString();
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) std::abort();
    }
    if (auto sizes = parameters.find("sz"); sizes != parameters.end()) {
        if (sizes->second.asString()->find_first_not_of("0123456789x|") != std::string::npos) std::abort();
    }
    if (auto urls = parameters.find("sra_urls"); urls != parameters.end()) {
        if (urls->second.asString()->rfind("slotname=", 0) != 0) std::abort();
    }
    return 0;
}
