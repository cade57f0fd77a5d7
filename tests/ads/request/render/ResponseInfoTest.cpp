/*
 * Pins the texts and dictionaries that a load's response info and its per-network entries give
 * out, and how such an info is put together from a transaction. Two builders, one entry with its
 * fields set and one with none, feed most of the tests. Each has a matching expected description,
 * so the same text is checked alone and inside the larger description of the info that holds the
 * entry. Dictionary forms are compared as parsed values, not as text. The last test checks
 * something else: that reading these objects is reported under selector-style names.
 */
#include <gtest/gtest.h>

#include "ErrorReports.h"
#include "tests/ads/PublicAPICalls.h"
#include "TestRenderingRequest.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADObjectDescription.h"
#include "ads/request/render/GADResponseInfo.h"
#include "ads/request/render/GADResponseInfoForLoad.h"

namespace {

using platform::Value;
using Dictionary = Value::Dictionary;

// The literal must be valid JSON, since the parse result is unwrapped with no fallback.
Value json(const char* text) { return Value::fromJSON(text).value(); }
// The text must hold an object at its top level, because the pointer is dereferenced unchecked.
// The dictionary is copied out before the temporary value that owns it goes away.
Dictionary dictionary(const char* text) { return *json(text).asDictionary(); }

// The constructor takes only the four source texts and the ad unit mapping, so class name, error
// and latency go in through setters. Each call makes a new object: a test that compares pointers
// has to keep one result and reuse it.
std::shared_ptr<GADAdNetworkResponseInfo> fullEntry() {
    auto entry = std::make_shared<GADAdNetworkResponseInfo>("Source A", "111", "Instance A", "222",
                                                            dictionary(R"({"pubid": "ca-unit 1", "size": 2})"));
    entry->setAdNetworkClassName("GADMediationAdapterA");
    entry->setError(GADErrorWithCode(1, "No fill."));
    entry->setLatency(0.25);
    return entry;
}

// Mapping and latency have no absent state, so even this entry yields an empty mapping and a
// latency of 0.
std::shared_ptr<GADAdNetworkResponseInfo> emptyEntry() {
    return std::make_shared<GADAdNetworkResponseInfo>(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                      Dictionary{});
}

// The fields are indented by four spaces, but the mapping is written from column 0. Its pubid is
// quoted because of the space in it, and 0.25 is printed with three decimals as 0.250. There is no
// newline at the end; whoever embeds the text adds it.
const char* const kFullEntryDescription =
    "    Network: GADMediationAdapterA\n"
    "    Ad Source Name:Source A\n"
    "    Ad Source ID:111\n"
    "    Ad Source Instance Name:Instance A\n"
    "    Ad Source Instance ID:222\n"
    "    AdUnitMapping:\n"
    "{\n"
    "    pubid = \"ca-unit 1\";\n"
    "    size = 2;\n"
    "}\n"
    "    Error: Error Domain=com.zivire.vorov Code=1 \"No fill.\"\n"
    "    Latency: 0.250";

// An absent field keeps its line and reads (null), unlike in the dictionary form, where its key is
// missing.
const char* const kEmptyEntryDescription =
    "    Network: (null)\n"
    "    Ad Source Name:(null)\n"
    "    Ad Source ID:(null)\n"
    "    Ad Source Instance Name:(null)\n"
    "    Ad Source Instance ID:(null)\n"
    "    AdUnitMapping:\n"
    "{\n"
    "}\n"
    "    Error: (null)\n"
    "    Latency: 0.000";

// In the dictionary the error is a text, the same one the description shows, while latency stays
// the number 0.25 instead of the formatted 0.250.
TEST(AdNetworkResponseInfo, DescriptionAndDictionaryTexts) {
    struct Case {
        std::shared_ptr<GADAdNetworkResponseInfo> entry;
        const char* description;
        const char* dictionary;
    } cases[] = {
        {fullEntry(), kFullEntryDescription,
         R"({"Network": "GADMediationAdapterA", "Ad Source Name": "Source A", "Ad Source ID": "111",
             "Ad Source Instance Name": "Instance A", "Ad Source Instance ID": "222",
             "AdUnitMapping": {"pubid": "ca-unit 1", "size": 2},
             "Error": "Error Domain=com.zivire.vorov Code=1 \"No fill.\"", "Latency": 0.25})"},
        {emptyEntry(), kEmptyEntryDescription, R"({"AdUnitMapping": {}, "Latency": 0})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry->description(), c.description);
        EXPECT_EQ(Value(c.entry->dictionaryRepresentation()), json(c.dictionary));
    }
}

// The request ID and the refresh interval of 30 are passed in but have no place in the expected
// text. The extras are written one level deep: keys at eight spaces and the closing brace at four,
// with the opening brace at column 0.
TEST(ResponseInfo, DescriptionNumbersEntriesFromOneAndShowsNilForNoLoadedEntry) {
    GADResponseInfo info("query-7", "request-1", Value(30), std::nullopt, {fullEntry(), emptyEntry()}, nullptr,
                         dictionary(R"({"mediation_group": "g 1", "n": 5})"), std::nullopt);
    // The first part is wrapped in std::string because two character pointers cannot be joined
    // with +. The newlines around each entry are added here, as the entry texts end without one.
    const std::string expected = std::string(
                                     "  ** Response Info **\n"
                                     "    Response ID: query-7\n"
                                     "\n"
                                     "  ** Loaded Adapter Response **\n"
                                     "    (null)\n"
                                     "\n"
                                     "  ** Extras Dictionary **\n"
                                     "{\n"
                                     "        mediation_group = \"g 1\";\n"
                                     "        n = 5;\n"
                                     "    }\n"
                                     "\n"
                                     "  ** Mediation line items **\n"
                                     "    Entry (1)\n") +
                                 kFullEntryDescription + "\n    Entry (2)\n" + kEmptyEntryDescription + "\n";
    EXPECT_EQ(info.description(), expected);

    // The opposite case: a loaded entry takes the place of (null), and with no line items nothing
    // follows the last heading.
    GADResponseInfo loaded("query-8", "request-2", std::nullopt, std::nullopt, {}, fullEntry(), Dictionary{}, std::nullopt);
    EXPECT_EQ(loaded.description(), std::string("  ** Response Info **\n"
                                                 "    Response ID: query-8\n"
                                                 "\n"
                                                 "  ** Loaded Adapter Response **\n") +
                                         kFullEntryDescription +
                                         "\n"
                                         "\n"
                                         "  ** Extras Dictionary **\n"
                                         "{\n"
                                         "    }\n"
                                         "\n"
                                         "  ** Mediation line items **\n");
}

// Only keys with a value are written, but the extras and the line items stay even when empty. The
// request ID is not part of the dictionary although it is set here.
TEST(ResponseInfo, DictionaryLeavesOutMissingValues) {
    GADResponseInfo loaded("query-7", "request-1", std::nullopt, std::nullopt, {emptyEntry()}, emptyEntry(),
                           dictionary(R"({"k": "v"})"), std::nullopt);
    EXPECT_EQ(Value(loaded.dictionaryRepresentation()),
              json(R"({"Response ID": "query-7", "Loaded Adapter Response": {"AdUnitMapping": {}, "Latency": 0},
                       "Extras Dictionary": {"k": "v"},
                       "Mediation line items": [{"AdUnitMapping": {}, "Latency": 0}]})"));
    // A default info has a server request ID that is present but empty, so comparing it with
    // nullopt would fail. It writes no response ID key.
    GADResponseInfo plain;
    EXPECT_EQ(plain.serverRequestID(), std::optional<std::string>(""));
    EXPECT_EQ(Value(plain.dictionaryRepresentation()), json(R"({"Extras Dictionary": {}, "Mediation line items": []})"));
}

// The fields have different values, so one that is lost or swapped during the copy shows up in its
// own check.
TEST(ResponseInfo, CopyWithUpdatedArrayKeepsEveryOtherValue) {
    GADResponseInfo info("query-7", "request-1", Value(30), Value(2.5), {fullEntry()}, emptyEntry(),
                         dictionary(R"({"k": "v"})"), dictionary(R"({"bid": 1})"));
    // The same object goes in twice, and a size of 2 below shows that the new array is taken as
    // given, with no merging of duplicates.
    auto replacement = emptyEntry();
    std::shared_ptr<GADResponseInfo> copy = info.copyWithUpdatedAdNetworkInfoArray({replacement, replacement});
    EXPECT_EQ(copy->responseIdentifier(), std::optional<std::string>("query-7"));
    EXPECT_EQ(copy->serverRequestID(), std::optional<std::string>("request-1"));
    EXPECT_EQ(copy->refreshInterval(), std::optional<Value>(Value(30)));
    EXPECT_EQ(copy->refreshLoadDelayInterval(), std::optional<Value>(Value(2.5)));
    EXPECT_EQ(Value(copy->extrasDictionary()), json(R"({"k": "v"})"));
    EXPECT_EQ(Value(*copy->biddingData()), json(R"({"bid": 1})"));
    // Compares pointers: the copy has to share the loaded entry object, not hold an equal one.
    EXPECT_EQ(copy->loadedAdNetworkResponseInfo(), info.loadedAdNetworkResponseInfo());
    ASSERT_EQ(copy->adNetworkInfoArray().size(), 2u);
    EXPECT_EQ(copy->adNetworkInfoArray()[0], replacement);
    // The source keeps its single entry, so making a copy must not change the info it came from.
    EXPECT_EQ(info.adNetworkInfoArray().size(), 1u);
}

// The bidding data has to be a text that itself parses to a dictionary, as "{\"bid\": 2}" does. An
// array in a text, a text that is not JSON and a plain dictionary all give none. A refresh
// interval sent as the text "30" is also ignored, and mistyped extras become an empty dictionary.
TEST(ResponseInfoForLoad, ReadsTheCommonBlock) {
    struct Case {
        const char* common;
        // Whether the list of ads gets an element. With an empty list the filling entry must not
        // be reported as loaded, even though it is passed in.
        bool filled;
        const char* dictionary;  // of the info's own fields, written by the test below
    } cases[] = {
        {R"({"backend_query_id": "q-1", "response_info_extras": {"k": "v"}, "refresh_interval": 30,
             "refresh_load_delay_time_interval": 1.5, "bidding_data": "{\"bid\": 2}"})",
         true,
         R"({"id": "q-1", "extras": {"k": "v"}, "refresh": 30, "delay": 1.5, "bidding": {"bid": 2}, "loaded": true,
             "request": "request-1"})"},
        {R"({"backend_query_id": "q-2", "bidding_data": "[1, 2]"})", false,
         R"({"id": "q-2", "extras": {}, "loaded": false, "request": "request-1"})"},
        {R"({"bidding_data": "not json", "response_info_extras": "text"})", true,
         R"({"extras": {}, "loaded": true, "request": "request-1"})"},
        {R"({"bidding_data": {"bid": 3}, "refresh_interval": "30"})", true,
         R"({"extras": {}, "loaded": true, "request": "request-1"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.common);
        auto transaction = rendertest::makeTransaction({{"common", json(c.common)}});
        // One object serves as both the filling entry and the only line item, so the check for the
        // loaded entry can go by identity.
        auto filling = emptyEntry();
        std::optional<GADAds> ads = GADAds{};
        if (c.filled) ads->push_back(std::make_shared<platform::Object>());
        auto info = GADResponseInfoForLoad(*transaction, ads, {}, filling, {filling});
        // Optional getters add a key only when they hold a value, so a key missing from the
        // expected dictionary means that the getter returned nothing.
        Dictionary fields;
        if (info->responseIdentifier()) fields["id"] = Value(*info->responseIdentifier());
        fields["extras"] = Value(info->extrasDictionary());
        if (info->refreshInterval()) fields["refresh"] = *info->refreshInterval();
        if (info->refreshLoadDelayInterval()) fields["delay"] = *info->refreshLoadDelayInterval();
        if (info->biddingData()) fields["bidding"] = Value(*info->biddingData());
        fields["loaded"] = Value(info->loadedAdNetworkResponseInfo() == filling);
        if (info->serverRequestID()) fields["request"] = Value(*info->serverRequestID());
        EXPECT_EQ(Value(fields), json(c.dictionary));
        EXPECT_EQ(info->adNetworkInfoArray().size(), 1u);
    }
}

// The nested info supplies the response ID, request ID and extras, and the ID "outer" of the
// transaction's own common block is not used. Only the network array comes from this load:
// outerEntry replaces the nested info's empty entry.
TEST(ResponseInfoForLoad, AnOverrideStandsForTheAnswerWithThisLoadsNetworks) {
    auto transaction = rendertest::makeTransaction({{"common", json(R"({"backend_query_id": "outer"})")}});
    auto nested = std::make_shared<GADResponseInfo>("inner", "nested-request", std::nullopt, std::nullopt,
                                                    GADResponseInfo::NetworkInfos{emptyEntry()}, nullptr,
                                                    dictionary(R"({"nested": 1})"), std::nullopt);
    auto outerEntry = fullEntry();
    auto info = GADResponseInfoForLoad(*transaction, GADAds{}, {std::nullopt, nested}, nullptr, {outerEntry});
    EXPECT_EQ(info->responseIdentifier(), std::optional<std::string>("inner"));
    EXPECT_EQ(info->serverRequestID(), std::optional<std::string>("nested-request"));
    EXPECT_EQ(Value(info->extrasDictionary()), json(R"({"nested": 1})"));
    ASSERT_EQ(info->adNetworkInfoArray().size(), 1u);
    EXPECT_EQ(info->adNetworkInfoArray()[0], outerEntry);
}

// Keys come out sorted, so n precedes q although it is given last. An empty text, a space, a quote
// or a backslash forces quotes, for keys too, while plain_$./:1 stays bare. True is written as 1
// and null as a quoted "<null>". Dictionary members each end in a semicolon, but list elements are
// only separated by commas.
TEST(ObjectDescription, WritesFoundationTexts) {
    struct Case {
        const char* value;
        // One level is four spaces. The opening bracket is not indented, as it follows the
        // caller's own text: at level 1 the members start at column 8 and the closing brace at 4,
        // and each nested container moves four further in.
        int indent;
        const char* text;
    } cases[] = {
        {R"({})", 0, "{\n}"},
        {R"({})", 1, "{\n    }"},
        {R"({"a": "plain_$./:1", "b c": "", "q": "say \"hi\"\\", "t": true, "x": 1.5, "n": null})", 0,
         "{\n    a = plain_$./:1;\n    \"b c\" = \"\";\n    n = \"<null>\";\n    q = \"say \\\"hi\\\"\\\\\";\n"
         "    t = 1;\n    x = 1.5;\n}"},
        {R"({"list": [1, "two words", {"k": "v"}]})", 1,
         "{\n        list = (\n            1,\n            \"two words\",\n            {\n"
         "                k = v;\n            }\n        );\n    }"},
    };
    for (const Case& c : cases) EXPECT_EQ(GADObjectDescription(json(c.value), c.indent), c.text) << c.value;
}

}  // namespace

TEST(ResponseInfo, EveryPublicReadIsReportedAsAPublicCall) {
    adstest::PublicAPICalls calls;
    // The reads start only once the logger says it is enabled, and the test ends here if that does
    // not happen in time.
    ASSERT_TRUE(adstest::waitUntil([&] { return calls.loggerEnabled(); }));
    auto entry = fullEntry();
    // The same entry is both line item and loaded entry, so the calls on the info reach it as
    // well.
    GADResponseInfo info("query-8", "request-2", std::nullopt, std::nullopt, {entry}, entry, Dictionary{}, std::nullopt);
    info.description();
    info.dictionaryRepresentation();
    entry->adNetworkClassName();
    entry->adSourceName();
    entry->adSourceID();
    entry->adSourceInstanceName();
    entry->adSourceInstanceID();
    entry->adUnitMapping();
    entry->error();
    entry->latency();
    // The entry's dictionaryRepresentation is in this list although the test does not call it
    // directly: the calls on the info above must cause that report.
    for (const char* text : {"-[GADResponseInfo description]", "-[GADResponseInfo dictionaryRepresentation]",
                             "-[GADAdNetworkResponseInfo adNetworkClassName]", "-[GADAdNetworkResponseInfo adSourceName]",
                             "-[GADAdNetworkResponseInfo adSourceID]", "-[GADAdNetworkResponseInfo adSourceInstanceName]",
                             "-[GADAdNetworkResponseInfo adSourceInstanceID]", "-[GADAdNetworkResponseInfo adUnitMapping]",
                             "-[GADAdNetworkResponseInfo error]", "-[GADAdNetworkResponseInfo latency]",
                             "-[GADAdNetworkResponseInfo dictionaryRepresentation]"}) {
        EXPECT_TRUE(calls.waitFor(text)) << text;
    }
}
