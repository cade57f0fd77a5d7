// A stream title splits at " - " into artist and song, each trimmed of spaces and tabs but not
// of line breaks; without the separator the whole text is the song, untouched.
#include <gtest/gtest.h>

#include "app/player/StreamTitle.h"

namespace {

TEST(StreamTitle, SplitsAtTheSeparatorAndTrimsSpacesButNotLineBreaks) {
    struct Case {
        const char* text;
        const char* artist;
        const char* track;
    };
    const Case cases[] = {
        {"A - B", "A", "B"},
        {"\tA  -  B ", "A", "B"},
        {"\xC2\xA0" "A - B\xE2\x80\x83", "A", "B"},  // no-break space, em space
        {"A\n - B\n", "A\n", "B\n"},
        {"A\r\n - \nB", "A\r\n", "\nB"},
        {"A - B - C", "A", "B"},
        {"A-B", "", "A-B"},
        {" - B", "", "B"},
        {" X ", "", " X "},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto title = app::splitStreamTitle(c.text);
        EXPECT_EQ(title.artist, c.artist);
        EXPECT_EQ(title.track, c.track);
    }
}

}  // namespace
