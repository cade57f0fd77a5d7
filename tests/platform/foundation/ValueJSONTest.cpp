/*
 * Tests the JSON reader and writer of Value, the separate nesting check, and the Error and Result
 * types that carry failures. Reading must keep integer, unsigned, double and boolean apart, accept
 * up to 512 nested levels, and reject malformed text with one fixed error domain and code. Writing
 * must always give text the reader accepts, even for kinds that JSON lacks, although such kinds do
 * not come back as they were. The final tests cover how errors describe themselves and compare,
 * and how a result holds either a value or an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/JSONNesting.h"
#include "platform/foundation/Value.h"

namespace platform {
namespace {

TEST(ValueJSONTest, ParsesEveryKindAndKeepsNumberKinds) {
    // The two raw literals join into one document. The numbers sit on the borders between kinds:
    // 9223372036854775807 still fits the signed kind, while 18446744073709551615 fits only the
    // unsigned one.
    auto parsed = Value::fromJSON(
        R"({"s":"h\u00e9llo \ud83d\ude00","i":-1,"big":18446744073709551615,"max":9223372036854775807,)"
        R"("d":0.5,"t":true,"f":false,"n":null,"a":[1,"two",[3]],"o":{"k":{}}})");
    ASSERT_TRUE(parsed.ok()) << parsed.error().userInfo().at("NSDebugDescription").stringValue();
    const Value& v = *parsed;
    EXPECT_EQ(v.find("s")->type(), Value::Type::String);
    EXPECT_EQ(*v.find("s")->asString(), "h\xC3\xA9llo \xF0\x9F\x98\x80");
    EXPECT_EQ(v.find("i")->type(), Value::Type::Int);
    EXPECT_EQ(v.find("i")->integerValue(), -1);
    EXPECT_EQ(v.find("big")->type(), Value::Type::UInt);
    EXPECT_EQ(v.find("big")->unsignedIntegerValue(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(v.find("max")->type(), Value::Type::Int);
    EXPECT_EQ(v.find("max")->integerValue(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(v.find("d")->type(), Value::Type::Double);
    EXPECT_EQ(v.find("t")->type(), Value::Type::Bool);
    EXPECT_TRUE(v.find("t")->boolValue());
    EXPECT_EQ(v.find("f")->type(), Value::Type::Bool);
    EXPECT_TRUE(v.find("n")->isNull());
    ASSERT_EQ(v.find("a")->count(), 3u);
    EXPECT_EQ((*v.find("a")->asArray())[2], Value::array({3}));
    EXPECT_EQ(*v.find("o"), Value::dictionary({{"k", Value::dictionary()}}));
}

TEST(ValueJSONTest, IntegersBeyondSixtyFourBitsBecomeDoubles) {
    // One below the smallest signed 64-bit number. It becomes a double, giving up exactness
    // instead of wrapping around or failing.
    auto tooNegative = Value::fromJSON("-9223372036854775809");
    ASSERT_TRUE(tooNegative.ok());
    EXPECT_EQ(tooNegative->type(), Value::Type::Double);
    auto tooBig = Value::fromJSON("123456789012345678901234567890");
    ASSERT_TRUE(tooBig.ok());
    EXPECT_EQ(tooBig->type(), Value::Type::Double);
    EXPECT_DOUBLE_EQ(tooBig->doubleValue(), 1.2345678901234568e29);
}

struct BadJSON {
    const char* label;
    std::string text;
};

// Each row of the table below runs as its own test, so one kind of bad text that slips through
// does not hide the others.
class ValueJSONRejectionTest : public ::testing::TestWithParam<BadJSON> {};

TEST_P(ValueJSONRejectionTest, FailsWithCocoaReadError) {
    auto result = Value::fromJSON(GetParam().text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(result.error().code(), 3840);
    EXPECT_FALSE(result.error().localizedDescription().empty());
    // Domain and code are the same for each failure, so the debug text is what tells causes apart
    // and must not be empty.
    const auto& info = result.error().userInfo();
    ASSERT_TRUE(info.count("NSDebugDescription"));
    EXPECT_FALSE(info.at("NSDebugDescription").stringValue().empty());
}

// The rows cover cut-off text, looser syntax from other dialects, lone surrogates, malformed
// UTF-8, numbers too large for a double, and nesting. The embedded NUL needs its explicit length
// of 7, because a string built from the bare literal would end at the NUL. 513 levels is one past
// the limit, and 100000 unclosed brackets must fail cleanly instead of exhausting the stack.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueJSONRejectionTest,
    ::testing::Values(BadJSON{"empty", ""}, BadJSON{"whitespace", "  \n"}, BadJSON{"truncatedObject", R"({"a":1)"},
                      BadJSON{"truncatedString", R"(["abc)"}, BadJSON{"truncatedEscape", R"(["\u12)"},
                      BadJSON{"trailingGarbage", "{} x"}, BadJSON{"twoDocuments", "[1][2]"},
                      BadJSON{"trailingComma", "[1,]"}, BadJSON{"singleQuotes", "{'a':1}"},
                      BadJSON{"unquotedKey", "{a:1}"}, BadJSON{"badEscape", R"(["\q"])"},
                      BadJSON{"loneHighSurrogate", R"(["\ud800"])"}, BadJSON{"loneLowSurrogate", R"(["\udc00"])"},
                      BadJSON{"highThenNotLow", R"(["\ud800\u0041"])"}, BadJSON{"rawControlChar", "[\"a\x01\"]"},
                      BadJSON{"invalidUtf8", "[\"\xFF\"]"}, BadJSON{"overlongUtf8", "[\"\xC0\xAF\"]"},
                      BadJSON{"encodedSurrogateUtf8", "[\"\xED\xA0\x80\"]"}, BadJSON{"nanLiteral", "[NaN]"},
                      BadJSON{"infinityLiteral", "[Infinity]"}, BadJSON{"hugeExponent", "[1e400]"},
                      BadJSON{"hugeNegativeExponent", "[-1e400]"}, BadJSON{"leadingZero", "[01]"},
                      BadJSON{"leadingPlus", "[+1]"}, BadJSON{"bareDot", "[.5]"}, BadJSON{"comment", "[1] // c"},
                      BadJSON{"embeddedNul", std::string("[1,\0 2]", 7)},
                      BadJSON{"tooDeepArrays", std::string(513, '[') + std::string(513, ']')},
                      BadJSON{"tooDeepObjects", [] {
                                  std::string s;
                                  // Each turn opens one more object under the key "a", giving 600
                                  // levels around a single number, with the closing braces added
                                  // afterwards.
                                  for (int i = 0; i < 600; ++i) s += "{\"a\":";
                                  s += "1";
                                  s += std::string(600, '}');
                                  return s;
                              }()},
                      BadJSON{"veryDeepUnclosed", std::string(100000, '[')}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ValueJSONTest, NestingUpToTheLimitIsAccepted) {
    auto parsed = Value::fromJSON(std::string(512, '[') + std::string(512, ']'));
    ASSERT_TRUE(parsed.ok());
    // Walks down by pointer into the parsed value, which stays alive for the whole loop.
    const Value* v = &*parsed;
    size_t depth = 0;
    while (v->isArray()) {
        ++depth;
        // The innermost array is empty, so the walk must stop before it takes the first element.
        // That level has been counted by then, which is how the total reaches 512.
        if (v->count() == 0) break;
        v = &(*v->asArray())[0];
    }
    EXPECT_EQ(depth, 512u);
}

TEST(ValueJSONTest, TheNestingCheckAgreesWithTheReaderWithoutReadingValues) {
    // Puts the opening text, a single 1 and the closing text together, so the same helper builds
    // nested arrays and nested dictionaries.
    auto deep = [](int levels, const std::string& open, const std::string& close) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += open;
        s += "1";
        for (int i = 0; i < levels; ++i) s += close;
        return s;
    };
    struct Case {
        const char* name;
        std::string text;
        bool tooDeep;
    };
    // The sibling row has thousands of opening brackets but is never more than three levels deep,
    // so a check that counts openings without subtracting closings would fail it. The string row
    // has 2000 brackets inside quotes, with an escaped quote in the middle that must not be taken
    // for the end of the string.
    const Case cases[] = {
        {"512 arrays", deep(512, "[", "]"), false},
        {"513 arrays", deep(513, "[", "]"), true},
        {"513 dictionaries", deep(513, "{\"a\":", "}"), true},
        {"100,000 levels", deep(100000, "[", "]"), true},
        {"many siblings, shallow", [] {
             std::string s = "[";
             for (int i = 0; i < 2000; ++i) s += "[{}],";
             return s + "[]]";
         }(), false},
        {"brackets inside strings", "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", false},
        {"plain text", "not json at all", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::jsonNestsTooDeeply(c.text), c.tooDeep);
        // Text within the limit must also be readable, apart from the plain text row, which is not
        // JSON at all. Wrapping one side in a string makes this compare characters instead of
        // addresses.
        if (!c.tooDeep && c.name != std::string("plain text")) EXPECT_TRUE(Value::fromJSON(c.text).ok());
    }
}

TEST(ValueJSONTest, RoundTripsThroughBothStyles) {
    // Gathers what is easily lost in writing: quotes, backslashes, control characters, both 64-bit
    // extremes and doubles that need their full digits. One literal is split before "b" because a
    // hex escape would otherwise take that letter as another digit.
    Value doc = Value::dictionary({
        {"name", "Station \"One\"\n\t\\ / \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"control", std::string("a\x01\x1F" "b")},
        {"numbers", Value::array({0, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<uint64_t>::max(),
                                  0.1, -2.5e-300, 1e300, 123456.789})},
        {"flags", Value::array({true, false, nullptr})},
        {"nested", Value::dictionary({{"empty", Value::array()}, {"obj", Value::dictionary()}})},
    });
    for (auto style : {Value::JSONStyle::Compact, Value::JSONStyle::Pretty}) {
        auto back = Value::fromJSON(doc.toJSON(style));
        ASSERT_TRUE(back.ok()) << doc.toJSON(style);
        EXPECT_EQ(*back, doc) << back->description();
    }
}

TEST(ValueJSONTest, WritesKeysSortedAndCompact) {
    Value v = Value::dictionary({{"b", 1}, {"a", Value::array({true, nullptr})}, {"c", "x"}});
    // The keys go in as b, a, c and come out sorted, with no spaces, so equal dictionaries always
    // give the same text.
    EXPECT_EQ(v.toJSON(), R"({"a":[true,null],"b":1,"c":"x"})");
}

TEST(ValueJSONTest, WritesNonJSONKindsAsDocumented) {
    struct Case {
        Value value;
        std::string json;
    };
    // Data is written as base64, so the bytes 00 FF 10 become "AP8Q", and a date becomes its bare
    // number of seconds. JSON has no NaN or infinity, so these turn into null. The expected bytes
    // EF BF BD are the UTF-8 form of U+FFFD, the replacement character.
    const Case cases[] = {
        {Value::data({0x00, 0xFF, 0x10}), "\"AP8Q\""},
        {Value::data({}), "\"\""},
        {Value::date(1.5), "1.5"},
        {Value(std::nan("")), "null"},
        {Value(HUGE_VAL), "null"},
        {Value(-HUGE_VAL), "null"},
        {Value(0.5f), "0.5"},
        {Value(true), "true"},
        {Value(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        // Invalid UTF-8 in a string is replaced so that the output stays valid JSON.
        {Value(std::string("a\xFF" "b")), "\"a\xEF\xBF\xBD" "b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toJSON(), c.json) << c.value.description();
        // Asks only that the text can be parsed, not that it gives the same value: data returns as
        // a string and NaN as null.
        EXPECT_TRUE(Value::fromJSON(c.value.toJSON()).ok()) << c.value.description();
    }
}

TEST(ValueJSONTest, DuplicateKeysKeepTheLastValue) {
    auto parsed = Value::fromJSON(R"({"a":1,"a":2})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->find("a")->integerValue(), 2);
    // The later entry replaces the earlier one, so the count is 1 and neither an error nor a
    // second entry appears.
    EXPECT_EQ(parsed->count(), 1u);
}

TEST(ValueJSONTest, TopLevelScalarsAreAccepted) {
    EXPECT_EQ(*Value::fromJSON("42"), Value(42));
    // Spaces around the document are allowed, unlike the extra text that the rejection table
    // refuses.
    EXPECT_EQ(*Value::fromJSON(" \"x\" "), Value("x"));
    EXPECT_TRUE(Value::fromJSON("null")->isNull());
}

TEST(ErrorTest, LocalizedDescriptionFallsBackToGenericText) {
    Error plain("com.example", 7);
    EXPECT_EQ(plain.localizedDescription(), "The operation couldn\u2019t be completed. (com.example error 7.)");
    Error described = Error::withDescription("com.example", 7, "Request Error: No ad to show.");
    EXPECT_EQ(described.localizedDescription(), "Request Error: No ad to show.");
    // Domain and code are the same in both, so the difference comes from the description, which
    // therefore takes part in equality.
    EXPECT_NE(plain, described);
    EXPECT_EQ(described, Error::withDescription("com.example", 7, "Request Error: No ad to show."));
    // A description that is not a string is passed over, not converted, so the generic text
    // appears instead of "3".
    Error nonString("d", 1, {{kLocalizedDescriptionKey, Value(3)}});
    EXPECT_EQ(nonString.localizedDescription(), "The operation couldn\u2019t be completed. (d error 1.)");
}

TEST(ErrorTest, ResultCarriesValueOrError) {
    Result<int> good(5);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 5);
    // Building the result from an Error makes it a failure, which tests as false and hands the
    // error back unchanged.
    Result<int> bad(Error("d", 2));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code(), 2);
}

}  // namespace
}  // namespace platform
