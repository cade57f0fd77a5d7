/*
 * Feeds byte strings to decodeStationText and compares the UTF-8 that comes out: valid UTF-8 is
 * kept, other bytes are read as Windows-1252, and control characters other than tab become spaces.
 */
#include "platform/audio/StationText.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* name;
    std::string bytes;
    std::string expected;
};

TEST(StationText, DecodesWhatStationsSend) {
    // Some literals are split, as in "\xFC""e", because a hex escape takes in every hex digit
    // after it and would swallow the "e".
    const TextCase cases[] = {
        {"ascii", "Artist - Song", "Artist - Song"},
        {"utf8 kept", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"latin1 e acute", "Caf\xE9", "Caf\xC3\xA9"},
        {"latin1 umlauts", "M\xF6tley Cr\xFC""e", "M\xC3\xB6tley Cr\xC3\xBC""e"},
        {"cp1252 quotes and euro", "\x93Hi\x94 \x80", "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x82\xAC"},
        {"cp1252 dash and apostrophe", "Guns N\x92 Roses \x96 Live", "Guns N\xE2\x80\x99 Roses \xE2\x80\x93 Live"},
        {"cp1252 unassigned", "A\x81""B", "A B"},
        {"controls", "A\x01\nB\tC\x7F", "A  B\tC "},
        {"utf8 c1 control", "A\xC2\x85""B", "A B"},
        {"controls never join text", "Strea\x90mUrl", "Strea mUrl"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::decodeStationText(c.bytes), c.expected) << c.name;
}

}  // namespace
