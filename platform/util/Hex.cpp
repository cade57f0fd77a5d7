/*
 * Encodes bytes as hexadecimal digits and scans unsigned hexadecimal numbers from text. Both
 * public scanners share one routine and differ only in the maximum they pass, at which the value
 * saturates. For "  0x1Fz" it yields 31 with 6 bytes consumed.
 */
#include "platform/util/Hex.h"

#include <limits>

#include "platform/util/Trimming.h"
#include "platform/util/UTF16.h"

namespace platform {
namespace {

std::optional<HexScan> scanHex(std::string_view text, uint64_t max) {
    size_t i = 0;
    while (i < text.size()) {
        size_t length = 0;
        const char32_t cp = decodeUTF8(text, i, length);
        // A zero length must end the loop, because `i` would no longer advance.
        if (length == 0 || !isWhitespaceOrNewline(cp)) {
            break;
        }
        i += length;
    }
    // The prefix counts only with a digit behind it; otherwise the '0' is read as the number and
    // scanning stops at the 'x'.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hexDigitValue(text[i + 2]) >= 0) {
        i += 2;
    }
    HexScan scan;
    const size_t firstDigit = i;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) {
            break;
        }
        if (scan.overflow) {
            continue;
        }
        // Tests before multiplying, so nothing wraps. At 32 bits, 0x0FFFFFFF followed by F still
        // fits exactly, while 0x10000000 followed by 0 overflows.
        if (scan.value > (max - static_cast<uint64_t>(digit)) / 16) {
            scan.overflow = true;
            scan.value = max;
        } else {
            scan.value = scan.value * 16 + static_cast<uint64_t>(digit);
        }
    }
    if (i == firstDigit) {
        return std::nullopt;
    }
    scan.consumed = i;
    return scan;
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string hexEncode(std::span<const uint8_t> bytes, HexCase letterCase) {
    const char* digits = letterCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::optional<HexScan> scanHexLongLong(std::string_view text) {
    return scanHex(text, std::numeric_limits<uint64_t>::max());
}

std::optional<HexScan> scanHexInt(std::string_view text) {
    return scanHex(text, std::numeric_limits<uint32_t>::max());
}

}  // namespace platform
