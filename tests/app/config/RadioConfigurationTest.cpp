// The configuration document format: what decodes, what invalidates the whole document, and
// that encoding writes back the same document.
#include <gtest/gtest.h>

#include "app/config/RadioConfiguration.h"

namespace {

using app::MenuItem;
using app::RadioConfiguration;

// It has the three required members and nothing else, so the tests that decode it can expect each
// optional member to be absent and exactly three keys when it is encoded again.
constexpr const char* kMinimal = R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": []})";

// Unknown keys are passed over at both levels: "extra" in the document and "more" inside a menu
// item. Neither spoils the decoding.
TEST(RadioConfiguration, DecodesFullDocumentsAndIgnoresUnknownKeys) {
    auto config = RadioConfiguration::decode(R"({
        "appTitle": "T", "stationName": "S", "streamURL": "https://h/live", "logoURL": "https://h/l.png",
        "backgroundColor": "#000000", "accentColor": " a7e2e5 ", "backgroundImageURL": "https://h/b.png",
        "backgroundBlur": 12, "extra": {"nested": true},
        "menuItems": [{"title": "A", "url": "https://a", "type": "web", "icon": "globe", "more": 1}, {"title": "B"}]})");
    ASSERT_TRUE(config.ok()) << config.error().localizedDescription();
    EXPECT_EQ(config->appTitle, "T");
    EXPECT_EQ(config->stationName, "S");
    EXPECT_EQ(config->streamURL, "https://h/live");
    EXPECT_EQ(config->logoURL, "https://h/l.png");
    EXPECT_EQ(config->backgroundColor, "#000000");
    // The colour is kept as written, with its spaces and without a "#". Decoding neither trims nor
    // parses it, so whoever uses the colour has to cope with such text.
    EXPECT_EQ(config->accentColor, " a7e2e5 ");
    EXPECT_EQ(config->backgroundImageURL, "https://h/b.png");
    EXPECT_EQ(config->backgroundBlur, 12.0);
    ASSERT_EQ(config->menuItems.size(), 2u);
    EXPECT_EQ(config->menuItems[0], (MenuItem{"A", "https://a", "web", "globe"}));
    // An item needs only its title; what it leaves out becomes nullopt, not an empty string.
    EXPECT_EQ(config->menuItems[1], (MenuItem{"B", std::nullopt, std::nullopt, std::nullopt}));
}

// Null counts as missing for optional members only. A null stationName is among the invalid
// documents of the next test.
TEST(RadioConfiguration, OptionalMembersMissingOrNullAreAbsent) {
    for (const char* document : {kMinimal, R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": [],
                                              "appTitle": null, "logoURL": null, "backgroundColor": null,
                                              "accentColor": null, "backgroundImageURL": null, "backgroundBlur": null})"}) {
        SCOPED_TRACE(document);
        auto config = RadioConfiguration::decode(document);
        ASSERT_TRUE(config.ok());
        EXPECT_FALSE(config->appTitle || config->logoURL || config->backgroundColor || config->accentColor ||
                     config->backgroundImageURL || config->backgroundBlur);
        EXPECT_TRUE(config->menuItems.empty());
    }
}

// Most rows break a single thing in an otherwise good document. A wrong type in an optional member
// is as fatal as one in a required member: the text "12" is not converted to a number for
// backgroundBlur, and one bad menu item takes the good ones down with it.
TEST(RadioConfiguration, OneBadMemberInvalidatesTheWholeDocument) {
    const char* invalid[] = {
        R"({"streamURL": "https://h/live", "menuItems": []})",                        // stationName missing
        R"({"stationName": null, "streamURL": "https://h/live", "menuItems": []})",   // required null
        R"({"stationName": "S", "streamURL": 5, "menuItems": []})",                   // wrong type
        R"({"stationName": "S", "streamURL": "https://h/live"})",                     // menuItems missing
        R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": {}})",    // not an array
        R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": [{"url": "https://a"}]})",
        R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": [{"title": "A"}, 3]})",
        R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": [{"title": "A", "icon": 1}]})",
        R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": [], "logoURL": 7})",
        R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": [], "backgroundBlur": "12"})",
        R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": [], "backgroundBlur": true})",
        R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": [], "accentColor": ["#fff"]})",
        R"([{"stationName": "S", "streamURL": "https://h/live", "menuItems": []}])",
        R"("just text")",
        R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": [])",  // cut short
        "<html><body>Internal Server Error</body></html>",
        "",
    };
    for (const char* document : invalid) {
        // The document goes into the failure message, since all rows fail on the same line.
        SCOPED_TRACE(document);
        EXPECT_FALSE(RadioConfiguration::decode(document).ok());
    }
}

// A valid document with `items` menu items, padded with an unknown key to `bytes` bytes when
// that is given.
std::string documentOf(size_t items, size_t bytes = 0) {
    // The array and the object stay open here; the lines below add the items, then the padding
    // text, and the return closes both.
    std::string document = R"({"stationName": "S", "streamURL": "https://h/live", "menuItems": [)";
    // The comma goes before each item but the first, so zero items still give a valid empty array.
    for (size_t i = 0; i < items; ++i) document += std::string(i ? "," : "") + R"({"title": "Row"})";
    document += R"(], "padding": ")";
    // The 2 stands for the closing quote and brace that the return adds. With one item the text is
    // 97 bytes long here, so for 4,194,304 bytes it gets 4,194,205 spaces, and 97 + 4,194,205 + 2
    // is the size asked for. A size too small to reach adds no padding.
    if (bytes > document.size() + 2) document += std::string(bytes - document.size() - 2, ' ');
    return document + R"("})";
}

// Each limit is tested on both sides, at the last value accepted and the first refused.
TEST(RadioConfiguration, DocumentsAndMenusHaveAnUpperBound) {
    struct Case {
        const char* name;
        std::string document;
        bool valid;
    };
    // The two limits are kept apart: 501 items come to under 9 KB, far from the size limit, and
    // the documents of 4 MiB hold one item. A refusal can therefore have only one cause.
    const Case cases[] = {
        {"500 menu items", documentOf(500), true},
        {"501 menu items", documentOf(501), false},
        {"4 MiB exactly", documentOf(1, 4'194'304), true},
        {"a byte over 4 MiB", documentOf(1, 4'194'305), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = RadioConfiguration::decode(c.document);
        EXPECT_EQ(config.ok(), c.valid);
        // The station name is read only where decoding should succeed, as a refused document has
        // no configuration to look into.
        if (c.valid) EXPECT_EQ(config->stationName, "S");
    }
    // This checks the helper itself: if its padding were off by a byte, the two size cases would
    // no longer sit on the limit.
    EXPECT_EQ(documentOf(1, 4'194'305).size(), 4'194'305u);
}

TEST(RadioConfiguration, EncodesPresentMembersOnlyAndRoundTrips) {
    auto config = RadioConfiguration::decode(kMinimal);
    ASSERT_TRUE(config.ok());
    // Only title and type are set, so the item must encode to two keys. Absent members are left
    // out, not written as null.
    config->menuItems.push_back({"A", std::nullopt, "web", std::nullopt});
    const auto value = config->toValue();
    EXPECT_EQ(value.count(), 3u);  // stationName, streamURL, menuItems
    EXPECT_EQ(value.find("menuItems")->asArray()->front().count(), 2u);

    // Together the three originals cover a partly filled item, the built-in default and a document
    // with each optional member set, including a blur with a fraction.
    const auto full = RadioConfiguration::builtInDefault("stream.example:8443");
    auto everyMember = RadioConfiguration::decode(R"({
        "appTitle": "T", "stationName": "S", "streamURL": "https://h/live", "logoURL": "https://h/l.png",
        "backgroundColor": "#000000", "accentColor": "#a7e2e5", "backgroundImageURL": "https://h/b.png",
        "backgroundBlur": 12.5, "menuItems": [{"title": "A", "url": "https://a", "type": "web", "icon": "globe"}]})");
    ASSERT_TRUE(everyMember.ok());
    for (const auto& original : {*config, full, *everyMember}) {
        // The round trip goes through the Value tree, not through JSON text, and equality compares
        // the whole configuration.
        auto again = RadioConfiguration::fromValue(original.toValue());
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, original);
    }
}

TEST(RadioConfiguration, BuiltInDefault) {
    const auto config = RadioConfiguration::builtInDefault("stream.example:8443");
    EXPECT_EQ(config.appTitle, "LUMO Live");
    EXPECT_EQ(config.stationName, "Quillmere Productions Radio");
    EXPECT_EQ(config.streamURL, "https://stream.example:8443/live");
    EXPECT_FALSE(config.logoURL || config.backgroundColor || config.accentColor || config.backgroundImageURL ||
                 config.backgroundBlur);
    ASSERT_EQ(config.menuItems.size(), 3u);
    EXPECT_EQ(config.menuItems[0], (MenuItem{"Inicio", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(config.menuItems[1].title, "Programación");
    EXPECT_EQ(config.menuItems[2].title, "Favoritos");
}

}  // namespace
