// Patterns arrive in server settings. Input: one options byte, then the pattern and the subject
// separated by the first NUL byte. Compiling and searching must neither crash nor hang, and
// every reported range must lie within the subject.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/util/RegularExpression.h"
#include "platform/util/UTF16.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) {
        return 0;
    }
    const NSRegularExpressionOptions options = data[0] & 0x7F;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    const std::string_view pattern = rest.substr(0, split);
    const std::string_view subject = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    const auto regex = RegularExpression::make(pattern, options);
    if (!regex) {
        return 0;
    }
    const size_t units = utf16FromUTF8(subject).size();
    for (const TextCheckingResult& match : regex->matches(subject)) {
        for (size_t i = 0; i < match.numberOfRanges(); ++i) {
            const NSRange r = match.rangeAtIndex(i);
            if (r.location != NSNotFound && NSMaxRange(r) > units) {
                std::abort();
            }
        }
    }
    regex->stringByReplacingMatches(subject, "<$0|$1|\\$>");
    return 0;
}
