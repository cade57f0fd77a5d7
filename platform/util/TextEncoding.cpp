/*
 * Checks UTF-8 and converts single-byte text to it, leaning on the decoder and encoder of UTF16.h.
 */
#include "platform/util/TextEncoding.h"

#include <cstdint>

#include "platform/util/UTF16.h"


namespace platform {
namespace {

// Code points of Windows-1252 bytes 0x80-0x9F.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

bool isValidUTF8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        size_t length = 0;
        decodeUTF8(bytes, i, length);
        // A zero length is the decoder's mark for malformed bytes. The returned U+FFFD would not
        // do as a test, since valid text may contain that character. Empty input is valid.
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string stringFromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Without the cast, a byte such as 0xE9 would be negative where char is signed and turn
        // into a huge code point.
        appendUTF8(out, static_cast<uint8_t>(c));
    }
    return out;
}

std::string stringFromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const uint8_t b = static_cast<uint8_t>(c);
        // Byte 0x93 picks entry 19, U+201C.
        appendUTF8(out, b >= 0x80 && b <= 0x9F ? kWindows1252High[b - 0x80] : b);
    }
    return out;
}

}  // namespace platform
