// Both query parsers on URLs from outside. The input is a URL string; whatever a parser reads
// from it, written back as a query of encoded names and values, must read back the same, and
// lower-cased names hold no upper-case ASCII letter.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "ads/core/net/GADQueryParameters.h"
#include "ads/core/net/GADURLHelpers.h"

#ifndef QUERY_PARSER
#error "QUERY_PARSER names the parser under test"
#endif

namespace {

using Parameters = std::map<std::string, std::string>;

std::string queryOf(const Parameters& parameters) {
    std::string query;
    for (const auto& [name, value] : parameters) {
        if (!query.empty()) query += "&";
        query += GADPercentEncodedString(name) + "=" + GADPercentEncodedString(value);
    }
    return query;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<platform::URL> url =
        platform::URL::fromString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!url) return 0;
    const Parameters written = QUERY_PARSER(*url, GADQueryNameCase::AsWritten);
    const Parameters lowered = QUERY_PARSER(*url, GADQueryNameCase::LowerCased);
    if (lowered.size() > written.size()) std::abort();
    for (const auto& [name, value] : lowered) {
        for (unsigned char c : name) {
            if (std::isupper(c)) std::abort();
        }
    }
    std::optional<platform::URL> again = platform::URL::fromString("http://h.test/?" + queryOf(written));
    if (!again || QUERY_PARSER(*again, GADQueryNameCase::AsWritten) != written) std::abort();
    return 0;
}
