/*
 * Tests both directions of the ICY metadata block: parsing a body into title and URL, and encoding
 * them into a length byte plus a padded body. The first test feeds hand-made bodies from a table.
 * The second encodes, checks the block's size, and parses the body back, so it judges the encoder
 * through the parser the first test covers.
 */
#include "platform/audio/ICYMetadata.h"

#include <gtest/gtest.h>

#include "platform/util/TextEncoding.h"

namespace {

using platform::ICYMetadata;
using platform::parseICYMetadataBlock;

// Rounds up to the next multiple of 16, the unit in which a block's length is given: the 15 bytes
// of an empty title field become 16, and text already at a multiple, or empty, gets nothing added.
std::string padded(std::string text) {
    text.resize((text.size() + 15) / 16 * 16, '\0');
    return text;
}

struct ParseCase {
    const char* name;
    std::string body;
    // nullopt means the field was not found, an empty string that it was sent with nothing in it;
    // the parser has to keep the two apart.
    std::optional<std::string> title;
    std::optional<std::string> url;
};

TEST(ICYMetadata, ParsesBlockBodies) {
    const ParseCase cases[] = {
        {"title only", padded("StreamTitle='Artist - Song';"), "Artist - Song", std::nullopt},
        {"title and url", padded("StreamTitle='A - B';StreamUrl='http://x.example/a';"), "A - B", "http://x.example/a"},
        {"quote inside", padded("StreamTitle='Guns N' Roses - Patience';"), "Guns N' Roses - Patience", std::nullopt},
        {"quote-semicolon inside", padded("StreamTitle='A';B - C';StreamUrl='u';"), "A';B - C", "u"},
        {"no final semicolon", padded("StreamTitle='A - B'"), "A - B", std::nullopt},
        {"cut short", "StreamTitle='A - B", "A - B", std::nullopt},
        {"empty title", padded("StreamTitle='';"), "", std::nullopt},
        {"latin1 title", padded("StreamTitle='Beyonc\xE9 - Halo';"), "Beyonc\xC3\xA9 - Halo", std::nullopt},
        {"unknown field skipped", padded("StreamNext='x';StreamTitle='T';"), "T", std::nullopt},
        {"garbage", padded("hello world"), std::nullopt, std::nullopt},
        {"only padding", std::string(32, '\0'), std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
        {"text after nul ignored", std::string("StreamTitle='A';\0StreamUrl='u';", 32), "A", std::nullopt},
    };
    for (const auto& c : cases) {
        const ICYMetadata m = parseICYMetadataBlock(c.body);
        EXPECT_EQ(m.streamTitle, c.title) << c.name;
        EXPECT_EQ(m.streamUrl, c.url) << c.name;
    }
}

TEST(ICYMetadata, EncodesPaddedBlocksThatParseBack) {
    const ICYMetadata cases[] = {
        {"Artist - Song", std::nullopt},
        {"Caf\xC3\xA9 \xE2\x80\x9CLive\xE2\x80\x9D", "http://x.example/"},
        {std::string(16 * 255, 'x'), std::nullopt},                          // too long: cut
        {std::string(4070, 'a') + "\xE2\x82\xAC\xE2\x82\xAC", std::nullopt},  // cut inside a character
        {std::nullopt, std::nullopt},
    };
    for (const auto& m : cases) {
        const std::vector<uint8_t> block = platform::encodeICYMetadataBlock(m);
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(block.size(), 1 + size_t(block[0]) * 16);
        EXPECT_LE(block.size() - 1, platform::kICYMaxMetadataBlockSize);
        const ICYMetadata back =
            parseICYMetadataBlock(std::string_view(reinterpret_cast<const char*>(block.data() + 1), block.size() - 1));
        // Without a title there is nothing to compare, and the checks below would read an empty
        // optional.
        if (m.empty()) {
            EXPECT_TRUE(back.empty());
            continue;
        }
        ASSERT_TRUE(back.streamTitle);
        EXPECT_TRUE(platform::isValidUTF8(*back.streamTitle));
        EXPECT_EQ(m.streamTitle->compare(0, back.streamTitle->size(), *back.streamTitle), 0)
            << "a cut title is a prefix of the original";
        // The field name and quoting take 15 bytes around the title, so a title more than 16 bytes
        // under the limit is not cut and must come back exactly.
        if (m.streamTitle->size() + 16 < platform::kICYMaxMetadataBlockSize) EXPECT_EQ(back, m);
    }
}

}  // namespace
