#pragma once
// Conversions between the UTF-8 text we store and the UTF-16 code units the phone's string
// APIs index by. Invalid UTF-8 bytes and unpaired surrogates become U+FFFD (one per bad byte
// or unit), so every conversion succeeds and lengths stay predictable.

#include <optional>
#include <string>
#include <string_view>

#include "platform/util/NSRange.h"

namespace platform {

// The code point starting at byte `offset` of `utf8`, with its byte length in `length`; 0 in
// `length` (and U+FFFD returned) when the bytes there are not well-formed UTF-8 (overlong
// forms, surrogates and values above U+10FFFF included).
char32_t decodeUTF8(std::string_view utf8, size_t offset, size_t& length);
// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value above U+10FFFF).
void appendUTF8(std::string& out, char32_t codePoint);

std::u16string utf16FromUTF8(std::string_view utf8);
std::string utf8FromUTF16(std::u16string_view utf16);

// The UTF-16 units of `range` in `utf8`, as UTF-8; nullopt when the range runs past the end.
// A range that cuts a surrogate pair yields U+FFFD for the cut half.
std::optional<std::string> substringWithRange(std::string_view utf8, NSRange range);

// The UTF-16 range covering the UTF-8 bytes [byteOffset, byteOffset + byteLength); nullopt when
// the bytes run past the end or do not start and end on character boundaries.
std::optional<NSRange> utf16RangeFromUTF8Range(std::string_view utf8, size_t byteOffset, size_t byteLength);

}  // namespace platform
