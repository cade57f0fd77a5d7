// What a menu row shows of its item's title: all of it up to 200 characters, else the first 200
// and an ellipsis; characters, not bytes, and never half of one.
#include <gtest/gtest.h>

#include <string>

#include "app/screens/ScreenText.h"

namespace {

std::string times(size_t n, const std::string& piece) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(MenuRowTitle, LongTitlesShowTheirFirst200CharactersAndAnEllipsis) {
    struct Case {
        const char* name;
        std::string title;
        std::string shown;
    };
    const Case cases[] = {
        {"short", "Programación", "Programación"},
        {"empty", "", ""},
        {"200 characters", times(200, "a"), times(200, "a")},
        {"201 characters", times(201, "a"), times(200, "a") + "…"},
        {"two-byte characters", times(300, "é"), times(200, "é") + "…"},
        {"four-byte characters", times(250, "😀"), times(200, "😀") + "…"},
        {"mixed widths across the cut", times(199, "a") + "€€", times(199, "a") + "€…"},
        {"invalid bytes count one each", times(250, "\xFF"), times(200, "\xFF") + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::menuRowTitle(c.title), c.shown);
    }
}

}  // namespace
