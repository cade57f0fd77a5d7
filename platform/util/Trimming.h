#pragma once
// Trimming of Unicode white space and line separators from both ends of text.

#include <string>
#include <string_view>

namespace platform {

// White space: the space separators (general category Zs) and the tab. Newlines: U+000A-U+000D,
// U+0085, U+2028 and U+2029.
bool isWhitespaceOrNewline(char32_t c);

// `text` without the leading and trailing white space and newlines. Invalid UTF-8 is kept.
std::string stringByTrimmingWhitespaceAndNewlines(std::string_view text);

}  // namespace platform
