// The terminal's key line: the keys that act now, fitted to the width it has.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/kit/TextMetrics.h"
#include "platform/ui/terminal/KeyLine.h"

namespace platform {
namespace {

TEST(KeyLineTest, NamesAreCutEvenlyThenLeftOutThenTheLineIsCut) {
    const std::vector<KeyLineEntry> menu{
        {'1', U"Website"}, {'2', U"Instagram"}, {'3', U"Facebook Page"}, {'x', U"close"}, {'q', U"quit"}};
    struct Case {
        const char* what;
        std::vector<KeyLineEntry> entries;
        int columns;
        const char* line;
    };
    // Widths are counted in cells. The first line comes to 7 + 12 + 2 + 6 + 2 + 6 = 35, so at 35
    // columns nothing is cut. At 50 the menu's names share a limit of five cells, which gives 49;
    // a limit of six would lengthen three names and give 52. In the wide case a limit of four
    // leaves three cells beside the ellipsis, room for one two-cell character, and the line is
    // exactly 20.
    const Case cases[] = {
        {"all fits", {{'p', U"play/pause"}, {'m', U"menu"}, {'q', U"quit"}}, 40, "keys:  p play/pause  m menu  q quit"},
        {"exactly the width", {{'p', U"play/pause"}, {'m', U"menu"}, {'q', U"quit"}}, 35, "keys:  p play/pause  m menu  q quit"},
        {"the longest names cut to five cells", menu, 50, "keys:  1 Webs…  2 Inst…  3 Face…  x close  q quit"},
        {"the keys alone", menu, 30, "keys:  1  2  3  x  q"},
        {"cut at the edge", menu, 12, "keys:  1  2…"},
        {"a key without a name", {{'q', U""}}, 20, "keys:  q"},
        {"names from outside drawn harmless", {{'x', U"\u202Eesolc\x1b[2J"}}, 40, "keys:  x esolc [2J"},
        {"wide characters cut whole", {{'1', U"中文中文中文"}, {'q', U"quit"}}, 20, "keys:  1 中…  q quit"},
        {"nothing to list", {}, 40, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextMetrics::encodeUTF8(fitKeyLine(c.entries, c.columns)), c.line);
    }
}

}  // namespace
}  // namespace platform
