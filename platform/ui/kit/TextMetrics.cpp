/*
 * Estimates text sizes from fixed per-character widths instead of reading font files, and converts
 * between UTF-8 and code points. Widths build up from advanceInEms through advance, which applies
 * point size and boldness, to whole lines. wrapLines breaks decoded text using those widths, and
 * sizeOfText measures the lines it returns. Malformed UTF-8 does not stop any of this: it is
 * replaced during decoding.
 */
#include "platform/ui/kit/TextMetrics.h"

#include <algorithm>

namespace platform::TextMetrics {

namespace {
// Widths of U+0020 ... U+007E, in ems.
constexpr double kAscii[95] = {
    0.278, 0.278, 0.355, 0.556, 0.556, 0.889, 0.667, 0.191, 0.333, 0.333, 0.389, 0.584, 0.278, 0.333, 0.278, 0.278,
    0.556, 0.556, 0.556, 0.556, 0.556, 0.556, 0.556, 0.556, 0.556, 0.556, 0.278, 0.278, 0.584, 0.584, 0.584, 0.556,
    1.015, 0.667, 0.667, 0.722, 0.722, 0.667, 0.611, 0.778, 0.722, 0.278, 0.500, 0.667, 0.556, 0.833, 0.722, 0.778,
    0.667, 0.778, 0.722, 0.667, 0.611, 0.722, 0.667, 0.944, 0.667, 0.667, 0.611, 0.278, 0.278, 0.278, 0.469, 0.556,
    0.333, 0.556, 0.556, 0.500, 0.556, 0.556, 0.278, 0.556, 0.556, 0.222, 0.222, 0.500, 0.222, 0.833, 0.556, 0.556,
    0.556, 0.556, 0.333, 0.500, 0.278, 0.556, 0.500, 0.722, 0.500, 0.500, 0.500, 0.334, 0.260, 0.334, 0.584};

bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || c >= 0x20000;
}

bool isZeroWidth(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == '\n' || c == '\r';
}
}  // namespace

// The zero-width and wide tests come before the monospaced one, so combining marks take no room
// and wide characters a full em in monospaced fonts too.
double advanceInEms(char32_t c, bool monospaced) {
    if (isZeroWidth(c)) return 0;
    if (isWide(c)) return 1.0;
    if (monospaced) return 0.6;
    if (c >= 0x20 && c <= 0x7E) return kAscii[c - 0x20];
    return 0.6;
}

double advance(char32_t c, const UIFont& font) {
    // For example, "A" is entry 0x41 - 0x20 = 33 of the table, 0.667 em: 8.004 points at size 12,
    // and about 8.48 when bold.
    double w = advanceInEms(c, font.isMonospaced()) * font.pointSize();
    if (font.isBold()) w *= 1.06;
    return w;
}

std::u32string decodeUTF8(std::string_view s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte. C3 A9 has length 2 and yields (3 << 6) | 0x29 =
        // U+00E9.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (c & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates. Callers that go on to
        // UTF-16 thus get no surrogate from the input bytes.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            // Only one byte is skipped, so a valid character right after a bad byte is still
            // found. A cut-off E2 82 gives two replacement characters.
            i += 1;
        } else {
            out.push_back(cp);
            i += static_cast<size_t>(len);
        }
    }
    return out;
}

// Expects valid code points and does not check them. U+20AC falls in the three-byte case and
// becomes E2 82 AC.
std::string encodeUTF8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

double widthOfText(std::string_view utf8, const UIFont& font) {
    double w = 0;
    for (char32_t c : decodeUTF8(utf8)) w += advance(c, font);
    return w;
}

// Fills lines greedily, breaking at spaces and newlines; a maxWidth of 0 or less leaves only the
// newlines. At 6 points a character and a maxWidth of 20, "ab cd" breaks in two: "ab" and its
// space take 18, and "cd" would bring that to 30.
std::vector<std::string> wrapLines(std::string_view utf8, const UIFont& font, double maxWidth) {
    std::vector<std::string> lines;
    const std::u32string text = decodeUTF8(utf8);
    std::u32string line;
    double lineWidth = 0;
    size_t i = 0;
    // Trailing spaces are dropped when a line ends, so they do not count when the finished line is
    // measured.
    auto flush = [&] {
        while (!line.empty() && line.back() == U' ') line.pop_back();
        lines.push_back(encodeUTF8(line));
        line.clear();
        lineWidth = 0;
    };
    while (i < text.size()) {
        if (text[i] == U'\n') {
            flush();
            ++i;
            continue;
        }
        // The next word with its trailing spaces.
        size_t j = i;
        while (j < text.size() && text[j] != U' ' && text[j] != U'\n') ++j;
        size_t k = j;
        while (k < text.size() && text[k] == U' ') ++k;
        double wordWidth = 0;
        for (size_t m = i; m < j; ++m) wordWidth += advance(text[m], font);
        // The small tolerance keeps rounding in the summed widths from breaking a line that fits
        // exactly.
        if (maxWidth > 0 && !line.empty() && lineWidth + wordWidth > maxWidth + 1e-9) flush();
        // A word wider than a whole line is cut between characters: at 6 points each and a
        // maxWidth of 20, "abcde" becomes "abc" and "de". The check for an empty line below gives
        // each line at least one character, even when that character alone is too wide.
        if (maxWidth > 0 && wordWidth > maxWidth + 1e-9) {
            for (size_t m = i; m < j; ++m) {
                const double a = advance(text[m], font);
                if (!line.empty() && lineWidth + a > maxWidth + 1e-9) flush();
                line.push_back(text[m]);
                lineWidth += a;
            }
        } else {
            line.append(text, i, j - i);
            lineWidth += wordWidth;
        }
        // Spaces never cause a break themselves, but their width counts when the next word is
        // tried.
        for (size_t m = j; m < k; ++m) {
            line.push_back(U' ');
            lineWidth += advance(U' ', font);
        }
        i = k;
    }
    // Empty text still gives one empty line, whereas a final newline adds no further line after
    // it.
    if (!line.empty() || lines.empty()) flush();
    return lines;
}

CGSize sizeOfText(std::string_view utf8, const UIFont& font, double maxWidth, size_t maxLines) {
    auto lines = wrapLines(utf8, font, maxWidth);
    // A maxLines of 0 means no limit. Lines cut off here count towards neither width nor height.
    if (maxLines > 0 && lines.size() > maxLines) lines.resize(maxLines);
    double w = 0;
    for (auto& l : lines) w = std::max(w, widthOfText(l, font));
    // A single character can be wider than maxWidth, so the result is capped.
    if (maxWidth > 0) w = std::min(w, maxWidth);
    return {w, font.lineHeight() * double(lines.size())};
}

}  // namespace platform::TextMetrics
