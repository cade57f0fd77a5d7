/*
 * Converts between UTF-8 and UTF-16 and translates ranges between the two. Everything that reads
 * UTF-8 goes through one strict decoder, which reports malformed bytes by a zero length, and a
 * small stepping helper turns that into one U+FFFD per bad byte. Because the range functions count
 * with the same helper as the conversion, their positions agree with the converted text even when
 * the input is malformed.
 */
#include "platform/util/UTF16.h"

#include <cstdint>

namespace platform {
namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Advances `i` past one code point; a malformed sequence counts as one byte of U+FFFD.
char32_t next(std::string_view s, size_t& i) {
    size_t length = 0;
    const char32_t cp = decodeUTF8(s, i, length);
    i += length == 0 ? 1 : length;
    return cp;
}
}  // namespace

// The offset must lie inside the text, as the lead byte is read without a check.
char32_t decodeUTF8(std::string_view s, size_t offset, size_t& length) {
    length = 0;
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t lead = byte(offset);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    size_t extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Leads 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only values beyond
    // U+10FFFF, so they are rejected along with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    // offset + extra is the index of the sequence's last byte, so a sequence cut off by the end of
    // the text is refused before it is read.
    if (offset + extra >= s.size()) {
        return kReplacement;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const uint8_t b = byte(offset + k);
        if ((b & 0xC0) != 0x80) {
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum catches overlong forms the lead byte does not reveal, such as E0 80 80, which
    // decodes to 0 where at least 0x800 is required.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return kReplacement;
    }
    length = extra + 1;
    return cp;
}

void appendUTF8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        cp = kReplacement;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string utf16FromUTF8(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = next(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction; its upper bits 0x3D give 0xD83D and its
            // lower ten bits 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf8FromUTF16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            appendUTF8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            // The low half has been consumed together with the high one.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUTF8(out, kReplacement);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

std::optional<std::string> substringWithRange(std::string_view utf8, NSRange range) {
    const std::u16string units = utf16FromUTF8(utf8);
    // The length is compared with what remains after the location, because adding the two could
    // overflow.
    if (range.location > units.size() || range.length > units.size() - range.location) {
        return std::nullopt;
    }
    return utf8FromUTF16(std::u16string_view(units).substr(range.location, range.length));
}

std::optional<NSRange> utf16RangeFromUTF8Range(std::string_view utf8, size_t byteOffset, size_t byteLength) {
    if (byteOffset > utf8.size() || byteLength > utf8.size() - byteOffset) {
        return std::nullopt;
    }
    const size_t byteEnd = byteOffset + byteLength;
    size_t i = 0;
    size_t units = 0;
    std::optional<size_t> start;
    while (true) {
        // Tested before the end, so that an empty range also gets its start. For "é😀" with offset
        // 2 and length 4, the start is 1 and the walk ends at 3 units, giving {1, 2}.
        if (i == byteOffset) {
            start = units;
        }
        if (i == byteEnd) {
            break;
        }
        // Having passed byteEnd without landing on it means the range ends inside a character.
        if (i > byteEnd || i >= utf8.size()) {
            return std::nullopt;
        }
        const char32_t cp = next(utf8, i);
        units += cp >= 0x10000 ? 2 : 1;
    }
    if (!start) {
        return std::nullopt;
    }
    return NSRange{*start, units - *start};
}

}  // namespace platform
