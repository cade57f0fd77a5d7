/*
 * Classifies white space and trims it from both ends of UTF-8 text in a single forward pass.
 */
#include "platform/util/Trimming.h"

#include <cstdint>

#include "platform/util/UTF16.h"

namespace platform {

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
        size_t length = 0;
        const char32_t cp = decodeUTF8(text, i, length);
        // A malformed byte counts as text to keep, and is stepped over singly so the scan still
        // advances.
        const bool keep = length == 0 || !isWhitespaceOrNewline(cp);
        if (length == 0) {
            length = 1;
        }
        if (keep) {
            if (begin == text.size()) {
                begin = i;
            }
            // Moves on with each kept character, so inner spaces survive: "  a b " ends with begin
            // 2 and end 5.
            end = i + length;
        }
        i += length;
    }
    // Holds for empty or all-white text, where begin stayed at the size and end at 0.
    if (begin >= end) {
        return std::string();
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace platform
