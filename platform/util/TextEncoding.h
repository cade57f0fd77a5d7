#pragma once
// Byte encodings met in outside input: single-byte Latin-1 and Windows-1252 text (stream
// titles arrive that way) turned into UTF-8, and a strict UTF-8 check.

#include <string>
#include <string_view>

namespace platform {

// True for well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view bytes);

// Every byte is the code point of the same value.
std::string stringFromLatin1(std::string_view bytes);

// As Latin-1, except 0x80-0x9F, which hold typographic characters (0x80 is the euro sign,
// 0x93/0x94 curly double quotes). The five bytes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) keep their C1 control code points, so no input is lost or rejected.
std::string stringFromWindows1252(std::string_view bytes);

}  // namespace platform
