#include "platform/util/Trimming.h"

#include <cstdint>

namespace platform {
namespace {

// Decodes the well-formed code point starting at `i` and returns its byte length; 0 when the
// bytes there are not well-formed UTF-8.
size_t decodeAt(std::string_view s, size_t i, char32_t& cp) {
    const uint8_t lead = static_cast<uint8_t>(s[i]);
    size_t extra;
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + extra >= s.size()) {
        return 0;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const uint8_t b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return extra + 1;
}

}  // namespace

bool isWhitespaceOrNewline(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x202F: case 0x205F: case 0x3000: case 0x2028: case 0x2029:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string stringByTrimmingWhitespaceAndNewlines(std::string_view text) {
    // Find the first and the end of the last character that is not trimmed.
    size_t begin = text.size();
    size_t end = 0;
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        size_t length = decodeAt(text, i, cp);
        const bool keep = length == 0 || !isWhitespaceOrNewline(cp);
        if (length == 0) {
            length = 1;
        }
        if (keep) {
            if (begin == text.size()) {
                begin = i;
            }
            end = i + length;
        }
        i += length;
    }
    if (begin >= end) {
        return std::string();
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace platform
