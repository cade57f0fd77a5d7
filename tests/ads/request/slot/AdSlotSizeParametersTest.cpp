// The slot and size values computed from collected signals, as tables of signal dictionaries and
// the values they give.

#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/slot/GADAdSlotSizeParameters.h"

using platform::Value;

namespace {

// Parses a table's JSON text. Text that is malformed or not an object is reported as a failure
// with the text itself and read as an empty dictionary, so the rest of the table still runs.
Value::Dictionary json(const std::string& text) {
    auto parsed = Value::fromJSON(text);
    EXPECT_TRUE(parsed && parsed->isDictionary()) << text;
    return parsed && parsed->isDictionary() ? *parsed->asDictionary() : Value::Dictionary{};
}

// One table row: signals is the JSON input and parameters the complete expected output, not a
// selection of keys.
struct Case {
    const char* name;
    const char* signals;
    const char* parameters;
};

// Compares whole dictionaries, so a key the function writes but the row does not list fails the
// case. That is how rows expecting {} show that nothing is computed.
void runCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Value(GADAdSlotSizeParameters(json(c.signals))), Value(json(c.parameters)));
    }
}

// The function reads its limits from the settings singleton, so a test that lowers one must not
// affect the next.
class AdSlotSizeParametersTest : public ::testing::Test {
protected:
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

}  // namespace

// p_sz is rq_sz if present, otherwise the first usable entry of valid_ad_sizes that is not fluid;
// a lone fluid entry becomes 320x50 with flags 32. Strings and zero widths are skipped. sz lists
// valid_ad_sizes alone, with fluid first as 320x50. banner_format is the size plus "_mb" or the
// page's suffix. A full-screen ad type changes format to interstitial_mb but leaves banner_format
// as it is.
TEST_F(AdSlotSizeParametersTest, SizesAndFormats) {
    // An inline adaptive height of 0 is filled from the screen for the formats: with u_w 400 and
    // u_h 800, flags 128 give 360x800 and flags 136 give 360x400, while p_sz keeps the 0. Sizes
    // from the extras are read when "scar" is true and "is_scar_v2" is not. Anchored ones get
    // flags 64; inline ones get 128, plus 8 in landscape, which makes 136. Their own orientation
    // goes before the screen's u_so.
    runCases({
        {"fluid then 320x50", R"({"valid_ad_sizes": [{"is_fluid_height": true}, {"width": 320, "height": 50, "flags": 0}]})",
         R"({"p_sz": {"width": 320, "height": 50, "flags": 0}, "banner_format": "320x50_mb", "format": "320x50_mb",
             "sz": "320x50|320x50"})"},
        {"only fluid", R"({"valid_ad_sizes": [{"is_fluid_height": true}]})",
         R"({"p_sz": {"width": 320, "height": 50, "flags": 32, "is_fluid_height": true}, "banner_format": "320x50_mb",
             "format": "320x50_mb", "sz": "320x50"})"},
        {"multi-size", R"({"valid_ad_sizes": ["300x250", {"width": 320, "height": 50, "flags": 0},
                                             {"width": 300, "height": 250, "flags": 0}, {"width": 0, "height": 90}]})",
         R"({"p_sz": {"width": 320, "height": 50, "flags": 0}, "banner_format": "320x50_mb", "format": "320x50_mb",
             "sz": "320x50|300x250"})"},
        {"fluid among sizes goes first", R"({"valid_ad_sizes": [{"width": 728, "height": 90, "flags": 0}, {"is_fluid_height": true}]})",
         R"({"p_sz": {"width": 728, "height": 90, "flags": 0}, "banner_format": "728x90_mb", "format": "728x90_mb",
             "sz": "320x50|728x90"})"},
        {"inline adaptive portrait", R"({"valid_ad_sizes": [{"width": 360, "height": 0, "flags": 128}], "u_h": 800, "u_w": 400})",
         R"({"p_sz": {"width": 360, "height": 0, "flags": 128}, "banner_format": "360x800_mb", "format": "360x800_mb",
             "sz": "360x800"})"},
        {"inline adaptive landscape", R"({"rq_sz": {"width": 360, "height": 0, "flags": 136}, "u_h": 800, "u_w": 400})",
         R"({"p_sz": {"width": 360, "height": 0, "flags": 136}, "banner_format": "360x400_mb", "format": "360x400_mb"})"},
        {"requested size wins, page suffix", R"({"rq_sz": {"width": 300, "height": 250, "flags": 0},
             "valid_ad_sizes": [{"width": 320, "height": 50, "flags": 0}], "p_signals": {"format_suffix": "_as"}})",
         R"({"p_sz": {"width": 300, "height": 250, "flags": 0}, "banner_format": "300x250_as", "format": "300x250_as",
             "sz": "320x50"})"},
        {"native alone", R"({"ad_types": ["native"]})", R"({"format": "320x50_mb"})"},
        {"native and banner without sizes", R"({"ad_types": ["native", "banner"]})", R"({})"},
        {"native and banner with a size", R"({"ad_types": ["native", "banner"], "rq_sz": {"width": 320, "height": 50, "flags": 0}})",
         R"({"p_sz": {"width": 320, "height": 50, "flags": 0}, "banner_format": "320x50_mb", "format": "320x50_mb"})"},
        {"full screen", R"({"ad_types": ["banner", "rewarded"], "rq_sz": {"width": 320, "height": 50, "flags": 0}})",
         R"({"p_sz": {"width": 320, "height": 50, "flags": 0}, "banner_format": "320x50_mb", "format": "interstitial_mb"})"},
        {"app open alone", R"({"ad_types": ["app_open_ad"]})", R"({"format": "interstitial_mb"})"},
        {"interstitial alone", R"({"ad_types": ["interstitial"]})", R"({"format": "interstitial_mb"})"},
        {"rewarded interstitial alone", R"({"ad_types": ["rewarded_interstitial"]})", R"({"format": "interstitial_mb"})"},
        {"mistyped values are absent", R"({"rq_sz": "320x50", "valid_ad_sizes": {"width": 1}, "ad_types": "native"})", R"({})"},
        {"anchored adaptive from extras", R"({"scar": true, "extras": {"adaptive_banner_w": 320, "adaptive_banner_h": 60}})",
         R"({"p_sz": {"width": 320, "height": 60, "flags": 64}, "banner_format": "320x60_mb", "format": "320x60_mb"})"},
        {"inline adaptive from extras, landscape by its own orientation", R"({"scar": true, "u_so": "p", "u_w": 400, "u_h": 800,
             "extras": {"inlined_adaptive_banner_w": 360, "inlined_adaptive_banner_h": 0, "inlined_adaptive_banner_orientation": "l"}})",
         R"({"p_sz": {"width": 360, "height": 0, "flags": 136}, "banner_format": "360x400_mb", "format": "360x400_mb"})"},
        {"inline adaptive from extras, landscape by the screen", R"({"scar": true, "u_so": "l", "u_w": 400, "u_h": 800,
             "extras": {"inlined_adaptive_banner_w": 360, "inlined_adaptive_banner_h": 0}})",
         R"({"p_sz": {"width": 360, "height": 0, "flags": 136}, "banner_format": "360x400_mb", "format": "360x400_mb"})"},
        {"inline adaptive from extras, its own portrait beats the screen", R"({"scar": true, "u_so": "l", "u_w": 400, "u_h": 800,
             "extras": {"inlined_adaptive_banner_w": 360, "inlined_adaptive_banner_h": 0, "inlined_adaptive_banner_orientation": "p"}})",
         R"({"p_sz": {"width": 360, "height": 0, "flags": 128}, "banner_format": "360x800_mb", "format": "360x800_mb"})"},
        {"adaptive extras ignored for v2", R"({"scar": true, "is_scar_v2": true,
             "extras": {"adaptive_banner_w": 320, "adaptive_banner_h": 60}})", R"({})"},
    });
}

// The key needs both a view hierarchy and a banner format; the last row has no size and so gets
// none.
TEST_F(AdSlotSizeParametersTest, AdKeyHashesTheFormatAndTheParents) {
    // With no parents the key is the hash of the banner format alone: 767200199 is also what the
    // hash table at the end gives for "320x50_mb". Parents alter the hash through their type and
    // child index, and a parent with an empty type and no index is still accepted.
    runCases({
        {"two parents", R"({"rq_sz": {"width": 320, "height": 50, "flags": 0},
             "view_hierarchy": {"parents": [{"type": "UIView", "index_of_child": 0}, {"type": "UIWindow", "index_of_child": 2}]}})",
         R"({"p_sz": {"width": 320, "height": 50, "flags": 0}, "banner_format": "320x50_mb", "format": "320x50_mb",
             "adk": "2919937975"})"},
        {"no parents", R"({"rq_sz": {"width": 320, "height": 50, "flags": 0}, "view_hierarchy": {"parents": []}})",
         R"({"p_sz": {"width": 320, "height": 50, "flags": 0}, "banner_format": "320x50_mb", "format": "320x50_mb",
             "adk": "767200199"})"},
        {"empty type, missing index", R"({"rq_sz": {"width": 300, "height": 250, "flags": 0},
             "view_hierarchy": {"parents": [{"type": "ContainerView", "index_of_child": 3}, {"type": ""}]}})",
         R"({"p_sz": {"width": 300, "height": 250, "flags": 0}, "banner_format": "300x250_mb", "format": "300x250_mb",
             "adk": "3368014223"})"},
        {"no banner format, no key", R"({"view_hierarchy": {"parents": []}})", R"({})"},
    });
}

// The list repeats "slotname=<name>" once per requested ad, joined by commas. It is written for
// two or more ads with a slot name; a single ad gets no list.
TEST_F(AdSlotSizeParametersTest, SingleRequestURLs) {
    // Nine ads give five entries, since that is the limit while max_sra is at its default. With a
    // page pattern the first captured group replaces the name, so "/123/unit" becomes "123"; if
    // the pattern does not match, there is no list at all. The doubled backslash is JSON escaping,
    // and the pattern itself has one.
    runCases({
        {"three ads", R"({"max_num_ads": 3, "slotname": "/123/unit"})",
         R"({"sra_urls": "slotname=/123/unit,slotname=/123/unit,slotname=/123/unit"})"},
        {"one ad", R"({"max_num_ads": 1, "slotname": "/123/unit"})", R"({})"},
        {"capped by max_sra", R"({"max_num_ads": 9, "slotname": "s"})",
         R"({"sra_urls": "slotname=s,slotname=s,slotname=s,slotname=s,slotname=s"})"},
        {"no slot name", R"({"max_num_ads": 3, "slotname": ""})", R"({})"},
        {"slot rewritten by the page's pattern", R"({"max_num_ads": 2, "slotname": "/123/unit", "p_signals": {"sra_regex": "^/(\\d+)/"}})",
         R"({"sra_urls": "slotname=123,slotname=123"})"},
        {"pattern without a match", R"({"max_num_ads": 2, "slotname": "unit", "p_signals": {"sra_regex": "^/(\\d+)/"}})", R"({})"},
    });
    // Changed after the table above, which depends on the default limit. The value is given as
    // text and still works as a number: three ads now give two entries.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"max_sra", Value("2")}});
    runCases({{"setting lowered", R"({"max_num_ads": 3, "slotname": "s"})", R"({"sra_urls": "slotname=s,slotname=s"})"}});
}

// Needs no fixture, since these cases change no settings. The hash is returned as decimal text,
// the form in which it becomes "adk".
TEST(StringHashCodeTest, Table) {
    // "\xC3\xA9" is one accented letter in UTF-8, so text beyond ASCII is covered as well. The
    // last pair ties this table to the ad key test without parents.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "0"}, {"a", "1495511687"}, {"\xC3\xA9", "1495512063"}, {"320x50_mb", "767200199"}};
    for (const auto& [text, hash] : cases) {
        EXPECT_EQ(GADStringHashCode(text), hash) << text;
        // Repeats the call with the same text, so a result that depended on something left over
        // from the first call would show.
        EXPECT_EQ(GADStringHashCode(text), hash) << "the same on a second call";
    }
}
