/*
 * Turns code points into grid cells and the grid into UTF-8 rows. Each character passes through
 * drawn(), which settles what is shown and whether it takes 0, 1 or 2 cells; put() then checks the
 * grid and the clip and leaves the write to store(). Boxes, fills and text are all built from
 * put(), so the same replacements and clipping hold for them. toString() skips the second half of
 * a wide character, because the terminal moves on two columns for the first.
 */
#include "platform/ui/terminal/TextCanvas.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>

#include "platform/ui/kit/TextMetrics.h"

namespace platform {

namespace {

// The right half of a wide character; never drawn text, which has no NUL.
constexpr char32_t kContinuation = 0;
constexpr char32_t kReplacement = 0xFFFD;

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Unicode's format characters (Cf): invisible, and some of them reorder the text around them.
bool isFormatCharacter(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kFormat[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const Range& r : kFormat)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

// Columns a terminal gives a printable character: the C library's answer in a UTF-8 locale
// (what terminals themselves follow); -1 for a code point it does not know.
int terminalColumns(char32_t c) {
    // Created once and kept; null where the system lacks this locale, and the width is then
    // estimated from the character's advance: 0 em takes no cell, 0.6 em one, 1 em or more two.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!utf8) {
        const double ems = TextMetrics::advanceInEms(c, true);
        return ems == 0 ? 0 : ems >= 1 ? 2 : 1;
    }
    // wcwidth follows the calling thread's locale, so it is switched for this one call and put
    // back, leaving the program's own locale as it was.
    const locale_t previous = uselocale(utf8);
    const int columns = wcwidth(static_cast<wchar_t>(c));
    uselocale(previous);
    return columns;
}

// What drawing `c` shows, and in how many cells (0: nothing is drawn).
std::pair<char32_t, int> drawn(char32_t c) {
    // The order matters: wcwidth gives -1 for controls, which would then show as U+FFFD instead of
    // a space, and format characters must go whatever width the C library gives them.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kReplacement, 1};
    if (isControl(c)) return {U' ', 1};
    if (isFormatCharacter(c)) return {c, 0};
    const int columns = terminalColumns(c);
    if (columns < 0) return {kReplacement, 1};
    return {c, std::min(columns, 2)};
}

}  // namespace

TextCanvas::TextCanvas(int columns, int rows)
    : columns_(std::max(1, columns)), rows_(std::max(1, rows)),
      cells_(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), U' '), clip_{0, 0, columns_, rows_} {}

bool TextCanvas::visible(int x, int y) const {
    return x >= 0 && y >= 0 && x < columns_ && y < rows_ && x >= clip_.x && y >= clip_.y && x < clip_.x + clip_.width &&
           y < clip_.y + clip_.height;
}

// Does no bounds check: callers must have tested the position first.
char32_t& TextCanvas::cell(int x, int y) {
    return cells_[static_cast<size_t>(y) * static_cast<size_t>(columns_) + static_cast<size_t>(x)];
}

// The neighbours are mended before the target is overwritten, since its old value tells whether it
// was a right half. With a wide character in cells 3 and 4, writing to 4 blanks 3, and writing to
// 3 blanks 4. The mended cell may lie outside the clip.
void TextCanvas::store(int x, int y, char32_t c) {
    char32_t& target = cell(x, y);
    if (target == kContinuation && x > 0) cell(x - 1, y) = U' ';
    if (x + 1 < columns_ && cell(x + 1, y) == kContinuation) cell(x + 1, y) = U' ';
    target = c;
}

void TextCanvas::put(int x, int y, char32_t c) {
    const auto [shown, width] = drawn(c);
    if (width == 0 || !visible(x, y)) return;
    if (width == 1) {
        store(x, y, shown);
    } else if (visible(x + 1, y)) {
        // The left half goes first: stored second, it would take the new right half for a leftover
        // and blank it.
        store(x, y, shown);
        store(x + 1, y, kContinuation);
    } else {
        store(x, y, U' ');  // half a wide character cannot be shown
    }
}

void TextCanvas::fill(CellRect r, char32_t c) {
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) put(x, y, c);
}

void TextCanvas::drawBox(CellRect r, char32_t fillChar) {
    if (r.width <= 0 || r.height <= 0) return;
    if (r.width < 2 || r.height < 2) {
        fill(r, fillChar);
        return;
    }
    // Last column and row, inclusive: x 2 and width 5 give 6. The cells inside the frame keep
    // their content.
    const int right = r.x + r.width - 1, bottom = r.y + r.height - 1;
    for (int x = r.x + 1; x < right; ++x) {
        put(x, r.y, U'─');
        put(x, bottom, U'─');
    }
    for (int y = r.y + 1; y < bottom; ++y) {
        put(r.x, y, U'│');
        put(right, y, U'│');
    }
    put(r.x, r.y, U'┌');
    put(right, r.y, U'┐');
    put(r.x, bottom, U'└');
    put(right, bottom, U'┘');
}

std::u32string TextCanvas::displayText(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        const auto [shown, width] = drawn(c);
        if (width > 0) out.push_back(shown);
    }
    return out;
}

int TextCanvas::widthOf(std::u32string_view text) {
    int width = 0;
    for (char32_t c : text) width += drawn(c).second;
    return width;
}

void TextCanvas::drawText(int x, int y, std::u32string_view text, int maxWidth) {
    if (maxWidth <= 0) return;
    const std::u32string shown = displayText(text);
    const bool cut = widthOf(shown) > maxWidth;
    // Three wide characters need 6 cells. With maxWidth 4, room is 3: one fits, the second would
    // reach 4, and the ellipsis follows at column 2.
    const int room = cut ? maxWidth - 1 : maxWidth;  // the ellipsis takes the last cell
    int column = 0;
    for (char32_t c : shown) {
        const int width = drawn(c).second;
        if (column + width > room) break;
        put(x + column, y, c);
        column += width;
    }
    if (cut) put(x + column, y, U'…');
}

std::string TextCanvas::toString() const {
    std::string out;
    for (int y = 0; y < rows_; ++y) {
        std::u32string row;
        for (int x = 0; x < columns_; ++x) {
            const char32_t c = cells_[static_cast<size_t>(y) * static_cast<size_t>(columns_) + static_cast<size_t>(x)];
            if (c != kContinuation) row.push_back(c);
        }
        while (!row.empty() && row.back() == U' ') row.pop_back();
        out += TextMetrics::encodeUTF8(row);
        out += '\n';
    }
    return out;
}

}  // namespace platform
