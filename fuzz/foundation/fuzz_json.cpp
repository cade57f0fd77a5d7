// Parses arbitrary bytes as JSON. Whatever parses must serialise to JSON that parses back to an
// equal value, in both styles. The bytes also go through the string conversions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const platform::Value asString{std::string(text)};
    (void)asString.integerValue();
    (void)asString.doubleValue();
    (void)asString.boolValue();
    (void)asString.utf16Length();
    // Any string, valid UTF-8 or not, must be written as a JSON string literal that parses.
    auto literal = platform::Value::fromJSON(asString.toJSON());
    if (!literal || !literal->isString()) {
        std::fprintf(stderr, "string literal does not parse: %s\n", asString.toJSON().c_str());
        std::abort();
    }

    auto parsed = platform::Value::fromJSON(text);
    if (!parsed) return 0;
    for (auto style : {platform::Value::JSONStyle::Compact, platform::Value::JSONStyle::Pretty}) {
        const std::string written = parsed->toJSON(style);
        auto again = platform::Value::fromJSON(written);
        if (!again) {
            std::fprintf(stderr, "serialised JSON does not parse: %s\n", written.c_str());
            std::abort();
        }
        if (*again != *parsed) {
            std::fprintf(stderr, "round trip changed the value: %s\n", written.c_str());
            std::abort();
        }
    }
    (void)parsed->description();
    return 0;
}
