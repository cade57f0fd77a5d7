// The mediation entries of an ad configuration, read with their types checked.

#include <gtest/gtest.h>

#include "ads/mediation/config/GADMediationEntries.h"
#include "platform/foundation/Value.h"

using platform::Value;

namespace {

// Feeds small dictionaries to the functions that read mediation entries and checks each result,
// with the stress on values of the wrong type. A text, list or dictionary entry of another type is
// treated as if it were missing, so a malformed server answer yields an empty optional or list
// instead of an error. Flags and the timeout are more lenient and accept some other types. Some
// tests call a reader for one entry, while others read the whole configuration into one struct and
// compare its fields.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(MediationEntries, WatermarkIsStrictStandardBase64) {
    // An empty optional means the watermark is refused whole; no case expects partly decoded
    // bytes. "+/8=" uses both characters that differ in the web-safe alphabet: the sextets 62, 63
    // and 60 give the bytes 0xfb and 0xff. The same bytes spelled "-_8=" must be refused.
    const std::pair<Value, std::optional<std::vector<uint8_t>>> cases[] = {
        {Value("aGVsbG8="), bytes("hello")},
        {Value("+/8="), std::vector<uint8_t>{0xfb, 0xff}},
        {Value(""), std::nullopt},
        {Value("aGVsbG8"), std::nullopt},      // padding missing
        {Value("-_8="), std::nullopt},         // the web-safe alphabet
        {Value("aGVs bG8="), std::nullopt},    // white space
        {Value("not base64!"), std::nullopt},
        {Value(int64_t{12}), std::nullopt},
        {Value::array({Value("aGVsbG8=")}), std::nullopt},
    };
    for (const auto& [watermark, expected] : cases) {
        SCOPED_TRACE(watermark.toJSON());
        EXPECT_EQ(GADMediationWatermark({{"watermark", watermark}}), expected);
    }
    EXPECT_EQ(GADMediationWatermark({}), std::nullopt);
}

TEST(MediationEntries, TextEntriesOfAnotherTypeReadAsAbsent) {
    EXPECT_EQ(GADMediationBidResponse({{"bid_response", Value("bid-123")}}), "bid-123");
    EXPECT_EQ(GADMediationBidResponse({{"bid_response", Value(int64_t{5})}}), std::nullopt);
    EXPECT_EQ(GADMediationBidResponse({}), std::nullopt);

    // Good and bad entries are mixed on purpose: the integer parameter and the boolean ad type
    // must read as absent without costing the class name, label and publisher ID beside them.
    const Value::Dictionary configuration{
        {"data", Value::dictionary({{"class_name", "Event"}, {"parameter", Value(int64_t{3})}, {"label", "L1"},
                                    {"pubid", "pub-9"}})},
        {"ad_type", Value(true)}};
    const GADMediationEntries entries = GADMediationEntriesFromAdConfiguration(configuration);
    EXPECT_EQ(entries.customEventClassName, "Event");
    EXPECT_EQ(entries.customEventParameter, std::nullopt);
    EXPECT_EQ(entries.customEventLabel, "L1");
    EXPECT_EQ(entries.publisherID, "pub-9");
    EXPECT_EQ(entries.adType, std::nullopt);
}

TEST(MediationEntries, AdaptersKeepTheirNamesInOrder) {
    // An element that is no string is dropped and the rest close up in order, so B, 3, A gives B,
    // A. A bare string is not taken as a list of one name.
    const std::pair<Value, std::vector<std::string>> cases[] = {
        {Value::array({Value("B"), Value(int64_t{3}), Value("A")}), {"B", "A"}},
        {Value("A"), {}},
        {Value::array({}), {}},
    };
    for (const auto& [adapters, expected] : cases) {
        SCOPED_TRACE(adapters.toJSON());
        EXPECT_EQ(GADMediationAdapterNames({{"adapters", adapters}}), expected);
    }
}

TEST(MediationEntries, DataOtherThanADictionaryIsNoCredentials) {
    // Empty optional, not an empty dictionary, so callers can tell unusable data from data with no
    // entries.
    EXPECT_EQ(GADMediationCredentialData({{"data", Value("x")}}), std::nullopt);
    EXPECT_EQ(GADMediationCredentialData({{"data", Value::dictionary({{"app_id", "A"}})}}),
              (Value::Dictionary{{"app_id", Value("A")}}));
}

TEST(MediationEntries, FlagsAndPresentationGraceTime) {
    struct Case {
        Value::Dictionary configuration;
        bool preferNew;
        bool customEventResponse;
        bool testMode;
        double timeout;
    };
    // The timeout is given in milliseconds and read in seconds, from a number or from numeric
    // text: 2000 gives 2.0 and "1500" gives 1.5. A negative value keeps its sign, so -500 gives
    // -0.5, while text that parses to infinity or not-a-number falls back to 0. The integer 1
    // counts as true for a flag.
    const Case cases[] = {
        {{}, false, false, false, 0},
        {{{"prefer_new_protocol", Value(true)}, {"presentation_error_timeout_ms", Value(int64_t{2000})}}, true, false,
         false, 2.0},
        {{{"custom_event_response", Value(int64_t{1})}, {"presentation_error_timeout_ms", Value("1500")}}, false, true,
         false, 1.5},
        {{{"test_mode_enabled", Value(true)}, {"presentation_error_timeout_ms", Value(int64_t{-500})}}, false, false, true,
         -0.5},
        {{{"presentation_error_timeout_ms", Value("inf")}}, false, false, false, 0},
        {{{"presentation_error_timeout_ms", Value("nan")}}, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Value(c.configuration).toJSON());
        const GADMediationEntries entries = GADMediationEntriesFromAdConfiguration(c.configuration);
        EXPECT_EQ(entries.preferNewProtocol, c.preferNew);
        EXPECT_EQ(entries.customEventResponse, c.customEventResponse);
        EXPECT_EQ(entries.testModeEnabled, c.testMode);
        // Exact comparison works because 2.0, 1.5 and -0.5 have exact binary forms; a new case
        // such as 100 ms would need more care.
        EXPECT_EQ(entries.presentationErrorTimeout, c.timeout);
    }
}
