// The terminal's cell grid: text from outside is drawn harmlessly and never wider than the grid.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/terminal/TextCanvas.h"

namespace platform {
namespace {

// One row of `columns` cells with `text` drawn from its first cell, as toString shows it.
std::string drawnRow(const std::u32string& text, int columns) {
    // Grid width and drawText's limit are the same number here, so the rows show the cut at the
    // limit and say nothing of a limit narrower than the grid.
    TextCanvas canvas(columns, 1);
    canvas.drawText(0, 0, text, columns);
    return canvas.toString();
}

// Three outcomes are told apart: a control or separator turns into one space, a format character
// or combining mark takes no cell, and a surrogate, out-of-range or unassigned value becomes
// U+FFFD. Twenty columns leave room for every case, so no ellipsis gets in the way.
TEST(TextCanvasTest, ControlsBecomeSpacesAndFormatCharactersAreLeftOut) {
    struct Case {
        const char* what;
        std::u32string text;
        const char* row;
    };
    // Some literals are split in two because a hex escape swallows every hex digit after it:
    // "\x7fd" would be a single character. Expected rows stop at the last visible cell, since
    // toString drops trailing blanks.
    const Case cases[] = {
        {"escape sequence (C0)", U"a\x1b[2Jb", "a [2Jb\n"},
        {"tab, new line, delete", U"a\tb\nc\x7f" U"d", "a b c d\n"},
        {"C1 next line and control sequence introducer", U"a\x85" U"b\x9b" U"2Jc", "a b 2Jc\n"},
        {"line and paragraph separators", U"a\u2028b\u2029c", "a b c\n"},
        {"right-to-left override and pop", U"abc\u202Edef\u202C!", "abcdef!\n"},
        {"left-to-right and right-to-left embeddings", U"\u202Ax\u202By\u202C", "xy\n"},
        {"isolates", U"x\u2066y\u2067z\u2068w\u2069", "xyzw\n"},
        {"directional marks", U"\u200Eleft\u200Fright\u061C", "leftright\n"},
        {"zero-width space, joiners, word joiner, byte order mark", U"a\u200Bb\u200Cc\u200Dd\u2060e\uFEFF", "abcde\n"},
        {"deprecated format controls and invisible operators", U"a\u206Ab\u206Fc\u2062", "abc\n"},
        {"soft hyphen and interlinear annotation", U"co\u00ADop\uFFF9x\uFFFB", "coopx\n"},
        {"tags", U"flag\U000E0001\U000E0067", "flag\n"},
        {"combining mark", U"e\u0301t\u00E9", "et\u00E9\n"},
        {"surrogate and beyond Unicode", std::u32string{U'a', char32_t(0xD800), char32_t(0x110000)}, "a\uFFFD\uFFFD\n"},
        {"unassigned code point", U"a\u0378b", "a\uFFFDb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(drawnRow(c.text, 20), c.row);
    }
}

// Text that is too long gives up room for an ellipsis. "Radio!" needs 6 cells of 5, so 4 letters
// and the ellipsis remain. Four wide characters in 6 columns leave 5 cells before the ellipsis;
// two fill 4, a third would need 6, so the ellipsis follows directly and the last cell stays
// blank.
TEST(TextCanvasTest, TextIsCutToTheWidthInCells) {
    struct Case {
        const char* what;
        std::u32string text;
        int columns;
        const char* row;
    };
    const Case cases[] = {
        {"fits", U"Radio", 5, "Radio\n"},
        {"one cell too long", U"Radio!", 5, "Radi\u2026\n"},
        {"wide characters take two cells", U"\u4E2D\u6587\u4E2D\u6587", 8, "\u4E2D\u6587\u4E2D\u6587\n"},
        {"a wide character that would cross the ellipsis is left out", U"\u4E2D\u6587\u4E2D\u6587", 6,
         "\u4E2D\u6587\u2026\n"},
        {"cut after a wide character", U"\u4E2D\u6587\u4E2D\u6587", 5, "\u4E2D\u6587\u2026\n"},
        {"emoji are wide", U"\U0001F600\U0001F600\U0001F600", 5, "\U0001F600\U0001F600\u2026\n"},
        {"left-out characters take no cell", U"\u202Eab\u202Ccd", 4, "abcd\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(drawnRow(c.text, c.columns), c.row);
    }
}

TEST(TextCanvasTest, WideCharactersStayWholeWhenOverwrittenOrCut) {
    TextCanvas canvas(4, 4);
    canvas.put(0, 0, U'\u4E2D');
    // Replacing one half blanks the other, so the row starts with a space.
    canvas.put(1, 0, U'x');  // over its right half
    canvas.put(0, 1, U'\u4E2D');
    canvas.put(0, 1, U'y');  // over its left half
    canvas.put(3, 2, U'\u4E2D');  // no room for the right half at the edge
    // Set last, because this one-cell clip would also shut out the rows above.
    canvas.setClip({0, 3, 1, 1});
    canvas.put(0, 3, U'\u4E2D');  // nor outside the clip
    EXPECT_EQ(canvas.toString(), " x\ny\n\n\n");
}

TEST(TextCanvasTest, WidthCountsCells) {
    EXPECT_EQ(TextCanvas::widthOf(U"abc"), 3);
    EXPECT_EQ(TextCanvas::widthOf(U"\u4E2D\u6587"), 4);
    // Five code points but two cells: only a and b count.
    EXPECT_EQ(TextCanvas::widthOf(U"a\u202Eb\u0301\u200D"), 2);
    EXPECT_EQ(TextCanvas::widthOf(U"\x1b\x85"), 2);
    EXPECT_EQ(TextCanvas::displayText(U"a\u202Eb\x85" U"c"), U"ab c");
}

}  // namespace
}  // namespace platform
