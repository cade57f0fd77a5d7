#pragma once
// The fixed text-measurement model, so that text widths are the same on every machine.
//
// Advance width of one code point, in ems (multiply by the font's point size):
//  - printable ASCII (U+0020...U+007E): a table of proportional widths (space 0.278,
//    digits 0.556, "i" 0.222, "m" 0.833, "W" 0.944, "A" 0.667, ... see TextMetrics.cpp);
//  - wide East Asian ranges (Hangul Jamo, CJK radicals to Yi, Hangul syllables, CJK
//    compatibility ideographs and forms, full-width forms, U+20000 and up) and emoji
//    (U+1F300...U+1FAFF): 1.0;
//  - combining marks (U+0300...U+036F), zero-width space and joiners, variation selectors: 0;
//  - any other code point (and each byte of invalid UTF-8): 0.6.
// Bold fonts are 6 % wider; monospaced fonts give 0.6 em to every non-zero-width code point
// (wide ones keep 1.0). Line height is 1.2 ems (ascender 0.95, descender 0.25).
// A single line is as wide as the sum of its advances and as tall as one line height.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/kit/UIFont.h"
#include "platform/util/Geometry.h"

namespace platform {

namespace TextMetrics {

double advanceInEms(char32_t codePoint, bool monospaced);
double advance(char32_t codePoint, const UIFont& font);
// Width of UTF-8 text on one line (newlines count as nothing).
double widthOfText(std::string_view utf8, const UIFont& font);
// Lines after word wrapping at `maxWidth` (break at spaces; a word wider than the width is
// broken between code points); explicit newlines always break. maxWidth <= 0 means no limit.
std::vector<std::string> wrapLines(std::string_view utf8, const UIFont& font, double maxWidth);
// Size of the text wrapped at maxWidth, at most `maxLines` lines (0: unlimited).
CGSize sizeOfText(std::string_view utf8, const UIFont& font, double maxWidth, size_t maxLines);

// UTF-8 <-> code points; invalid bytes become U+FFFD, one per byte.
std::u32string decodeUTF8(std::string_view utf8);
std::string encodeUTF8(std::u32string_view text);

}  // namespace TextMetrics

}  // namespace platform
