// The "a3p" and "nao" records, decoded back to their fields with a wire reader of the test's own.
#include <gtest/gtest.h>

#include "WireRecord.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/client/GADNativeAdOptionsProtoEncoder.h"
#include "ads/request/client/GADThirdPartyParamsProtoEncoder.h"
#include "net/NetTestSupport.h"

using clienttest::parseText;
using clienttest::WireRecord;
using platform::Value;

namespace {

Value::Dictionary parse(const char* json) { return *Value::fromJSON(json).value().asDictionary(); }

// Each call makes a new encoder, so a setting changed just before applies whether it is read at
// construction or while encoding.
std::optional<std::string> a3p(const char* signals) { return GADThirdPartyParamsProtoEncoder().encodeSignals(parse(signals)); }
std::optional<std::string> nao(const char* signals) { return GADNativeAdOptionsProtoEncoder().encodeSignals(parse(signals)); }

class ProtoRecords : public ::testing::Test {
protected:
    // Several tests switch fields or whole records off through the shared settings, which would
    // leave later tests without a text to decode.
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        GADSettings::sharedInstance()->flush();
    }
};

TEST_F(ProtoRecords, ABiddingAdapterWithATwoPartVersion) {
    const auto text = a3p(R"({"rtb": [{"name": "ExampleNetwork", "sdk_version": "1.2"}]})");
    ASSERT_TRUE(text);
    const WireRecord params = parseText(*text);
    ASSERT_TRUE(params.valid);
    ASSERT_EQ(params.numbers(), (std::vector<int>{1}));
    const WireRecord sdk = params.sub(1);
    // Field 2 is the SDK version, 5 the name and 10 the bidding mark, which is 1 for adapters
    // listed under "rtb". Fields without a signal, such as the adapter version, are left out and
    // not written empty.
    EXPECT_EQ(sdk.numbers(), (std::vector<int>{2, 5, 10}));
    EXPECT_EQ(sdk.first(5)->bytes, "ExampleNetwork");
    EXPECT_EQ(*sdk.first(10)->varint, 1u);
    const WireRecord version = sdk.sub(2);
    // "1.2" has two parts, so two fields are written and the third is absent, not 0.
    EXPECT_EQ(version.numbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(*version.first(1)->varint, 1u);
    EXPECT_EQ(*version.first(2)->varint, 2u);
}

TEST_F(ProtoRecords, AFullAdapterRecordInFieldOrder) {
    const auto text = a3p(R"({"rtb": [{"name": "Bidder", "sdk_version": "10.20.30", "adapter_version": "4.5.6.7",
        "signals": "opaque-signal", "latency": 125, "signal_error_domain": "com.zivire.vorov.failingSignalSource",
        "signal_error_code": 3, "signal_error": "raw text"}]})");
    ASSERT_TRUE(text);
    const WireRecord sdk = parseText(*text).sub(1);
    ASSERT_TRUE(sdk.valid);
    // The expected numbers ascend, although the JSON gives the name first and the latency ahead of
    // the error.
    EXPECT_EQ(sdk.numbers(), (std::vector<int>{2, 3, 4, 5, 7, 8, 10}));
    const WireRecord sdkVersion = sdk.sub(2);
    EXPECT_EQ(*sdkVersion.first(1)->varint, 10u);
    EXPECT_EQ(*sdkVersion.first(2)->varint, 20u);
    EXPECT_EQ(*sdkVersion.first(3)->varint, 30u);
    const WireRecord adapterVersion = sdk.sub(3);
    EXPECT_EQ(adapterVersion.numbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(*adapterVersion.first(3)->varint, 6u);
    EXPECT_EQ(sdk.first(4)->bytes, "opaque-signal");
    EXPECT_EQ(*sdk.first(8)->varint, 125u);
    // The error map names this one: type 3 and its own description.
    const WireRecord error = sdk.sub(7);
    EXPECT_EQ(error.numbers(), (std::vector<int>{4, 5}));
    EXPECT_EQ(*error.first(4)->varint, 3u);
    // The map's description replaces the signal's own "raw text".
    EXPECT_EQ(error.first(5)->bytes, "Signal collection timed out.");
}

TEST_F(ProtoRecords, ErrorsOutsideTheMapAreTypeFourWithTheirOwnText) {
    // Type 4 is the fallback when either the domain or the code is unknown to the map. Code 2 is
    // known, so it keeps its type, and only the description falls back to the signal's text.
    const struct {
        const char* signals;
        uint64_t type;
        const char* description;
    } cases[] = {
        {R"({"rtb": [{"name": "N", "signal_error_domain": "other.domain", "signal_error_code": 9, "signal_error": "Own text."}]})", 4,
         "Own text."},
        {R"({"rtb": [{"name": "N", "signal_error_domain": "com.zivire.vorov.failingSignalSource", "signal_error_code": 99,
             "signal_error": "Unknown code."}]})", 4, "Unknown code."},
        // Known code without a description of its own keeps the signal's.
        {R"({"rtb": [{"name": "N", "signal_error_domain": "com.zivire.vorov.failingSignalSource", "signal_error_code": 2,
             "signal_error": "Kept."}]})", 2, "Kept."},
    };
    for (const auto& c : cases) {
        const auto text = a3p(c.signals);
        ASSERT_TRUE(text) << c.signals;
        const WireRecord error = parseText(*text).sub(1).sub(7);
        ASSERT_TRUE(error.valid) << c.signals;
        EXPECT_EQ(*error.first(4)->varint, c.type) << c.signals;
        EXPECT_EQ(error.first(5)->bytes, c.description) << c.signals;
    }
    // No domain, code or text: no error field.
    EXPECT_EQ(parseText(*a3p(R"({"rtb": [{"name": "N", "signal_error_code": 0}]})")).sub(1).numbers(),
              (std::vector<int>{5, 10}));
}

TEST_F(ProtoRecords, InstalledAdaptersAreLoggedOnceAndOnlyWithAVersion) {
    // Bidder appears in both lists and yields one record. Quiet has no version and is dropped.
    // Waterfall has an adapter version and is added, which makes two records.
    const auto text = a3p(R"({"rtb": [{"name": "Bidder", "sdk_version": "1"}],
        "installed_adapter_data": {"Bidder": {"sdk_version": "9"}, "Quiet": {}, "Waterfall": {"adapter_version": "3.1"}}})");
    ASSERT_TRUE(text);
    const WireRecord params = parseText(*text);
    const auto sdks = params.all(1);
    ASSERT_EQ(sdks.size(), 2u);
    const WireRecord bidder = clienttest::parseWire(sdks[0]->bytes);
    EXPECT_EQ(bidder.first(5)->bytes, "Bidder");
    const WireRecord waterfall = clienttest::parseWire(sdks[1]->bytes);
    EXPECT_EQ(waterfall.numbers(), (std::vector<int>{3, 5, 10}));
    EXPECT_EQ(waterfall.first(5)->bytes, "Waterfall");
    // The mark for an adapter that is installed but not bidding is written out as 0, so field 10
    // is present in both kinds of record.
    EXPECT_EQ(*waterfall.first(10)->varint, 0u);
    EXPECT_EQ(*waterfall.sub(3).first(2)->varint, 1u);

    // The setting turns off the installed adapters and leaves the bidding ones: Waterfall
    // disappears and B remains.
    adstest::setSettings({{"a3p_log_enable", Value("0")}});
    EXPECT_EQ(parseText(*a3p(R"({"installed_adapter_data": {"Waterfall": {"adapter_version": "3.1"}}, "rtb": [{"name": "B"}]})"))
                  .all(1)
                  .size(),
              1u);
}

TEST_F(ProtoRecords, NoAdaptersOrNoAllowedFieldsGiveNoText) {
    EXPECT_FALSE(a3p(R"({})"));
    EXPECT_FALSE(a3p(R"({"installed_adapter_data": {"Quiet": {}}})"));
    // With an empty list no field may be written, and the encoder then gives no text at all in
    // place of an empty record.
    adstest::setSettings({{"a3p_allowed_fields", Value("[]")}});
    EXPECT_FALSE(a3p(R"({"rtb": [{"name": "Bidder", "sdk_version": "1.2"}]})"));
}

TEST_F(ProtoRecords, OnlyAllowedFieldsAreWritten) {
    adstest::setSettings({{"a3p_allowed_fields", Value(R"(["name"])")}});
    const auto text = a3p(R"({"rtb": [{"name": "Bidder", "sdk_version": "1.2", "signals": "s", "latency": 5,
        "signal_error": "failed"}]})");
    ASSERT_TRUE(text);
    // The list names signal keys, and whatever it lacks is dropped, including field 10, which has
    // no key of its own in the signals.
    EXPECT_EQ(parseText(*text).sub(1).numbers(), (std::vector<int>{5}));
}

TEST_F(ProtoRecords, NativeOptionsOnlyForNativeRequests) {
    // An option set to true isn't enough: without "native" among the ad types there is no text.
    EXPECT_FALSE(nao(R"({"ad_types": ["banner"], "multiple_images": true})"));
    const auto text = nao(R"({"ad_types": ["native", "banner"]})");
    ASSERT_TRUE(text);
    const WireRecord options = parseText(*text);
    // No options are given, so fields 7 and 8 come from "banner" standing beside "native". The
    // requests below that ask for native alone have neither.
    EXPECT_EQ(options.numbers(), (std::vector<int>{7, 8}));
    EXPECT_EQ(*options.first(7)->varint, 1u);
    EXPECT_EQ(*options.first(8)->varint, 1u);
    adstest::setSettings({{"en_nao", Value("0")}});
    EXPECT_FALSE(nao(R"({"ad_types": ["native"], "multiple_images": true})"));
}

TEST_F(ProtoRecords, NativeOptionsWriteTrueBooleansAndPresentNumbers) {
    const auto text = nao(R"({"ad_types": ["native"], "video": {"startMuted": true, "clickToExpandRequested": false,
        "customControlsRequested": true}, "multiple_images": true, "use_custom_mute": false,
        "preferred_ad_choices_position": 0, "disable_image_loading": true, "native_media_orientation": "portrait",
        "sccg_dir": 2, "sccg_tap": true})");
    ASSERT_TRUE(text);
    const WireRecord options = parseText(*text);
    // Fields are missing for false booleans: use_custom_mute leaves out field 3. Numbers follow
    // another rule and are written when present, so the position 0 still gives field 4.
    EXPECT_EQ(options.numbers(), (std::vector<int>{1, 2, 4, 5, 6, 9}));
    // The video record drops false entries in the same way: clickToExpandRequested would be field
    // 2.
    EXPECT_EQ(options.sub(1).numbers(), (std::vector<int>{1, 3}));
    EXPECT_EQ(*options.first(4)->varint, 0u);
    EXPECT_EQ(options.first(6)->bytes, "portrait");
    const WireRecord gesture = options.sub(9);
    EXPECT_EQ(gesture.numbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(*gesture.first(1)->varint, 2u);

    // A tap alone still makes the gesture record; an empty video map still makes field 1.
    const WireRecord tapOnly = parseText(*nao(R"({"ad_types": ["native"], "sccg_tap": true, "video": {}})"));
    EXPECT_EQ(tapOnly.numbers(), (std::vector<int>{1, 9}));
    EXPECT_EQ(tapOnly.sub(9).numbers(), (std::vector<int>{2}));
    // The empty video map becomes a field of length zero, so a reader can tell it from a request
    // without a video map.
    EXPECT_TRUE(tapOnly.first(1)->bytes.empty());
    // Nothing to say: no text.
    EXPECT_FALSE(nao(R"({"ad_types": ["native"], "sccg_tap": false, "multiple_images": false})"));
}

// A dot takes the place of the usual "=" padding, so the text stays web-safe. The record for "ab"
// is 8 bytes, which make 11 characters, and one dot fills the group up to 12. The record for "abc"
// is 9 bytes, which make 12 characters with no dot.
TEST_F(ProtoRecords, TextsAreDotPaddedWebSafe) {
    // Names whose bytes give "+", "/" and padding in standard Base64.
    for (const char* signals : {R"({"rtb": [{"name": "\u00fb\u00ff?>"}]})", R"({"rtb": [{"name": "ab"}]})",
                                R"({"rtb": [{"name": "abc"}]})"}) {
        const auto text = a3p(signals);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find_first_of("=+/"), std::string::npos) << *text;
    }
    // 0A 06 | 2A 02 "ab" | 50 01: field 1 holding field 5 "ab" and field 10 = 1.
    EXPECT_EQ(*a3p(R"({"rtb": [{"name": "ab"}]})"), "CgYqAmFiUAE.");
}

}  // namespace
