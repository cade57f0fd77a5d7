// Collection, geometry, regular-expression, string, version, JSON, Base64, digest, macro and
// inflate helpers.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "ErrorReports.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/util/GADBase64.h"
#include "ads/core/util/GADBrotli.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADDigest.h"
#include "ads/core/util/GADGeometryHelpers.h"
#include "ads/core/util/GADInflate.h"
#include "ads/core/util/GADJSON.h"
#include "ads/core/util/GADRegexHelpers.h"
#include "ads/core/util/GADSaturatingInteger.h"
#include "ads/core/util/GADStringHelpers.h"
#include "ads/core/util/GADVersionHelpers.h"
#include "platform/foundation/Error.h"
#include "platform/util/Brotli.h"

using platform::Value;

namespace {

// Compresses the whole text in a single deflate call. The value-initialised stream leaves the
// allocator fields null, which makes zlib use its default allocators. The result is a bare DEFLATE
// stream, the form the inflate tests feed to GADInflateData.
std::vector<uint8_t> deflateRaw(const std::string& text) {
    z_stream stream{};
    // Negative window bits ask zlib for raw output with a 32 KB window, with no zlib header or
    // checksum trailer around it.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, since its answer depends on the settings above. A
    // buffer of at least that size lets one Z_FINISH call write the complete stream.
    std::vector<uint8_t> out(deflateBound(&stream, text.size()) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // avail_out now holds the unused tail, so subtracting it leaves just the compressed bytes.
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// A raw DEFLATE stream of exactly `length` bytes (at least 5) made of stored blocks (a header
// byte, the block's length and its complement, then the bytes as they are), carrying 'a's.
std::vector<uint8_t> storedStream(size_t length) {
    // Each pass writes a 5-byte header and up to 65535 payload bytes. For 10,485,760 bytes that is
    // 159 full blocks of 65,540 and a last one of 64,900, so 160 headers take 800 bytes and
    // 10,484,960 are payload.
    std::vector<uint8_t> out;
    out.reserve(length);
    while (out.size() < length) {
        const size_t left = length - out.size();
        // A stored block's length field has 16 bits, so the rest fits one final block when it is
        // at most 65,540 bytes, header included. The subtraction is unsigned and would wrap if
        // fewer than 5 bytes were left.
        const bool last = left - 5 <= 65535;
        // Holding back 10 bytes pays for this header and the next one. With 65,541 left the block
        // carries 65,531 bytes and takes 65,536, leaving exactly 5 for an empty final block; a
        // full 65,535 would leave just 1.
        const uint16_t size = static_cast<uint16_t>(last ? left - 5 : std::min<size_t>(65535, left - 10));
        // The first byte is 1 on the final block and 0 before it, which also selects the stored
        // type. Length and complement follow, low byte first; the complement is promoted to int,
        // hence the masks.
        out.insert(out.end(), {static_cast<uint8_t>(last ? 1 : 0), static_cast<uint8_t>(size & 0xFF),
                               static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(~size & 0xFF),
                               static_cast<uint8_t>((~size >> 8) & 0xFF)});
        out.insert(out.end(), size, 'a');
    }
    return out;
}

}  // namespace

// Separates the two ways a typed read can fall short: a string without digits still yields a
// number, while a value of an unsuitable type, an absent key or a null dictionary yields the
// caller's default. The defaults 9 and 1.5 differ from zero so that the two outcomes can be told
// apart.
TEST(CollectionHelpers, TypedGetters) {
    GADDictionary d{{"str42", Value("42")},  {"abc", Value("abc")},   {"dict", Value(GADDictionary{})},
                    {"yes", Value("YES")},    {"one", Value("1")},     {"num", Value(2.5)},
                    {"text", Value("hello")}};
    EXPECT_EQ(GADIntegerForKey(&d, "str42", 9), 42);
    EXPECT_EQ(GADIntegerForKey(&d, "abc", 9), 0) << "a string answers, with 0";
    EXPECT_EQ(GADIntegerForKey(&d, "dict", 9), 9);
    EXPECT_EQ(GADIntegerForKey(&d, "missing", 9), 9);
    EXPECT_EQ(GADIntegerForKey(nullptr, "str42", 9), 9);
    EXPECT_DOUBLE_EQ(GADDoubleForKey(&d, "num", 0), 2.5);
    EXPECT_DOUBLE_EQ(GADDoubleForKey(&d, "dict", 1.5), 1.5);
    // The strings "YES" and "1" both read as true; an absent key reads as false.
    EXPECT_TRUE(GADBoolForKey(&d, "yes"));
    EXPECT_TRUE(GADBoolForKey(&d, "one"));
    EXPECT_FALSE(GADBoolForKey(&d, "missing"));
    // The class-checked getter does not convert: a number asked for as a string gives null.
    EXPECT_EQ(GADObjectForKeyOfClass(&d, "num", Value::Type::String), nullptr);
    // This has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(GADObjectForKeyOfClass(&d, "text", Value::Type::String), nullptr);
    EXPECT_EQ(*GADObjectForKeyOfClass(&d, "text", Value::Type::String), Value("hello"));
}

TEST(CollectionHelpers, NilSafeWritersAndEnumeration) {
    adstest::ErrorReports reports;
    GADDictionary d{{"k", Value(1)}};
    // An empty value neither removes nor overwrites the entry already under the key, so "k" keeps
    // 1.
    GADDictionarySetObject(&d, "k", std::nullopt);
    GADDictionarySetObject(&d, std::nullopt, Value(2));
    EXPECT_EQ(d, (GADDictionary{{"k", Value(1)}}));
    GADDictionaryRemoveObject(&d, std::nullopt);
    // Removing a key that is not there is harmless and leaves the size at 1.
    GADDictionaryRemoveObject(&d, "absent");
    EXPECT_EQ(d.size(), 1u);

    GADArray a{Value(1), Value(2), Value(1)};
    // Removal goes by equality and takes out all equal elements, not just the first: [1, 2, 1]
    // becomes [2].
    GADArrayRemoveObject(&a, Value(1));
    EXPECT_EQ(a, (GADArray{Value(2)}));
    // Empty arguments leave the array as it was, but the add and the remove each report an error
    // with its own text.
    GADArrayAddObject(&a, std::nullopt);
    GADArrayRemoveObject(&a, std::nullopt);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_TRUE(reports.containsPrefix("Cannot add nil object to array. Array: "));
    EXPECT_TRUE(reports.containsPrefix("Cannot remove nil object from array. Array: "));
    std::set<std::string> s;
    GADSetAddObject(&s, std::nullopt);
    GADSetRemoveObject(&s, std::nullopt);
    EXPECT_TRUE(reports.containsPrefix("Cannot add nil object to set. Set: "));
    EXPECT_TRUE(reports.containsPrefix("Cannot remove nil object from set. Set: "));

    GADArray mixed{Value("a"), Value(1), Value("b"), Value("c")};
    std::vector<std::string> seen;
    // Elements of another type are skipped with a report and the walk goes on. Here "a" is seen,
    // the number 1 is reported, "b" is seen and sets stop, so "c" is not visited.
    GADEnumerateObjectsOfClass(&mixed, Value::Type::String, [&](const Value& v, bool& stop) {
        seen.push_back(*v.asString());
        stop = seen.size() == 2;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(reports.containsPrefix("Invalid type while iterating array. Array "));

    // Two empty values count as equal, and an empty one differs from a present one whichever side
    // it is on.
    EXPECT_TRUE(GADObjectsEqual(std::nullopt, std::nullopt));
    EXPECT_FALSE(GADObjectsEqual(std::nullopt, Value("x")));
    EXPECT_FALSE(GADObjectsEqual(Value("x"), std::nullopt));
    EXPECT_TRUE(GADObjectsEqual(Value("x"), Value("x")));
}

// Where both sides hold a dictionary under a key, the merge descends into it; otherwise the
// source's value replaces the target's. Keys found just in the target survive, at nested levels
// too.
TEST(CollectionHelpers, DeepMerge) {
    struct Case {
        const char* target;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"a":{"c":2},"d":3})", R"({"a":{"b":1}})", R"({"a":{"b":1,"c":2},"d":3})"},
        {R"({"a":{"c":2},"d":3})", R"({"a":5})", R"({"a":5,"d":3})"},
        {R"({"a":7})", R"({"a":{"b":1}})", R"({"a":{"b":1}})"},
        {R"({"a":{"b":{"x":1,"y":2}}})", R"({"a":{"b":{"y":3}}})", R"({"a":{"b":{"x":1,"y":3}}})"},
    };
    for (const Case& c : cases) {
        // The dictionaries are copied out of temporary parsed values, so each case has its own
        // target for the merge to change in place.
        GADDictionary target = *Value::fromJSON(c.target)->asDictionary();
        GADDictionary source = *Value::fromJSON(c.source)->asDictionary();
        GADDictionaryDeepMerge(target, source);
        EXPECT_EQ(Value(target), Value::fromJSON(c.expected).value()) << c.source << " into " << c.target;
    }
}

TEST(GeometryHelpers, RoundingAndDictionaries) {
    // Exact halves go toward zero, so 2.5 gives 2 where std::round would give 3. Anything past the
    // half goes to the nearest integer, so 2.6 gives 3.
    const std::pair<double, double> rounding[] = {{2.5, 2}, {-2.5, -2}, {0.5, 0}, {-0.5, 0}, {2.4999, 2}, {2.6, 3}, {-2.6, -3}};
    for (const auto& [input, expected] : rounding) EXPECT_EQ(GADRoundHalfTowardZero(input), expected) << input;
    // The comparison rounds first: 320.5 becomes 320 and matches, while 320.6 in the next check
    // becomes 321 and does not.
    EXPECT_TRUE(GADSizeEqualToSizeRounded({320.5, 50}, {320, 50}));
    EXPECT_FALSE(GADSizeEqualToSizeRounded({320.6, 50}, {320, 50}));
    EXPECT_TRUE(GADRectEqualToRectRounded({{0.5, 1.5}, {10, 10}}, {{0, 1}, {10, 10}}));
    // Each of the four values counts on its own.
    const platform::CGRect differing[] = {{{0.6, 1}, {10, 10}}, {{0, 1.6}, {10, 10}}, {{0, 1}, {10.6, 10}}, {{0, 1}, {10, 10.6}}};
    for (const platform::CGRect& rect : differing) {
        EXPECT_FALSE(GADRectEqualToRectRounded(rect, {{0, 1}, {10, 10}}))
            << rect.origin.x << "," << rect.origin.y << " " << rect.size.width << "x" << rect.size.height;
    }

    // A size needs both of its keys. With the height absent, the width reads as 0 even though the
    // dictionary holds 3.
    GADDictionary onlyWidth{{"width", Value(3)}};
    EXPECT_EQ(GADSizeFromDictionary(&onlyWidth).width, 0);
    // Numeric strings are accepted as dimensions.
    GADDictionary strings{{"width", Value("320")}, {"height", Value("50")}};
    platform::CGSize size = GADSizeFromDictionary(&strings);
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, 50);
    EXPECT_EQ(GADDictionaryFromRect({{1, 2}, {3, 4}}),
              (GADDictionary{{"x", Value(1.0)}, {"y", Value(2.0)}, {"width", Value(3.0)}, {"height", Value(4.0)}}));
}

TEST(RegexHelpers, MatchesGroupsAndInvalidPatterns) {
    adstest::ErrorReports reports;
    // A pattern must match exactly once: "a" occurs three times in "banana" and fails, while the
    // anchored "^b" can match at one place.
    EXPECT_FALSE(GADStringMatchesPatternOnce("a", "banana"));
    EXPECT_TRUE(GADStringMatchesPatternOnce("^b", "banana"));
    // The optional group (x)? takes no part in the match and adds nothing to the result, leaving
    // "an" from the second group.
    EXPECT_EQ(GADRegexFirstMatchGroups("(x)?(an)", "banana"), std::optional<std::string>("an"));
    // A match without any capture group gives no result, the same answer as no match at all in the
    // next check.
    EXPECT_EQ(GADRegexFirstMatchGroups("an", "banana"), std::nullopt);
    EXPECT_EQ(GADRegexFirstMatchGroups("(z)", "banana"), std::nullopt);
    // A pattern that does not compile yields no expression and a report quoting it; the matching
    // helper then answers false.
    EXPECT_FALSE(GADRegularExpression("(unclosed").has_value());
    EXPECT_TRUE(reports.containsPrefix("Invalid pattern: (unclosed\n"));
    EXPECT_FALSE(GADStringMatchesPatternOnce("(unclosed", "x"));
}

TEST(SaturatingInteger, TruncatesTowardZeroAndHoldsAtTheLimits) {
    // Casting an out-of-range double to int64_t is undefined in C++, so the limits need explicit
    // handling. The literal 9223372036854775807.0 rounds up to 2^63, one above INT64_MAX, and must
    // therefore saturate. NaN gives 0.
    const struct {
        double value;
        int64_t expected;
    } cases[] = {{2.9, 2},
                 {-2.9, -2},
                 {1e300, INT64_MAX},
                 {-1e300, INT64_MIN},
                 {9223372036854775807.0, INT64_MAX},
                 {HUGE_VAL, INT64_MAX},
                 {-HUGE_VAL, INT64_MIN},
                 {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(GADSaturatingInteger(c.value), c.expected) << c.value;
}

TEST(StringHelpers, SplitIntoChunks) {
    struct Case {
        std::string text;
        long maximum;
        std::vector<std::string> pieces;
    };
    // The maximum counts UTF-16 units, in which the four-byte emoji takes 2. With a maximum of 2,
    // "a" and the emoji would need 3, so "a" stands alone. With a maximum of 1 the emoji still
    // comes out whole and exceeds it. The literal is split before "b" because b would otherwise be
    // read as another hex digit of the escape.
    const Case cases[] = {
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"abcdefghij", 20, {"abcdefghij"}},
        {"abcdefgh", 4, {"abcd", "efgh"}},
        {"", 4, {}},
        {"abc", 0, {"abc"}},   // a server maximum of 0 would never advance
        {"abc", -5, {"abc"}},
        {"a\xF0\x9F\x98\x80" "b", 2, {"a", "\xF0\x9F\x98\x80", "b"}},  // a surrogate pair stays whole
        {"\xF0\x9F\x98\x80" "ab", 1, {"\xF0\x9F\x98\x80", "a", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(GADSplitStringIntoChunks(c.text, c.maximum), c.pieces) << c.text << " " << c.maximum;
    // Each emoji fills the maximum of 2 units by itself, so neighbouring pairs are cut between
    // characters.
    EXPECT_EQ(GADSplitStringIntoChunks("\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 2),
              (std::vector<std::string>{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}));
    EXPECT_FALSE(GADStringContainsString(std::nullopt, "a"));
    EXPECT_TRUE(GADStringContainsString("banana", "nan"));
}

TEST(StringHelpers, Macros) {
    struct Case {
        std::string text, expected;
    };
    // The replacement holds "$1" and a backslash, which must arrive as plain text and not act as a
    // regular-expression template. Doubled @ signs shield the name: "@@K@@" stays, while in
    // "@@@K@" the first two are kept and the remaining "@K@" is replaced.
    const Case cases[] = {
        {"@K@", "V$1\\"},
        {"@@K@@", "@@K@@"},
        {"@@@K@", "@@V$1\\"},
        {"x @K@ y @K@", "x V$1\\ y V$1\\"},
        {"@KK@", "@KK@"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        GADStringByReplacingMacro(text, std::string("K"), std::string("V$1\\"));
        EXPECT_EQ(text, c.expected) << c.text;
    }
    std::string untouched = "@K@";
    // Without a replacement value the macro stays in the text and is not blanked out.
    GADStringByReplacingMacro(untouched, std::string("K"), std::nullopt);
    EXPECT_EQ(untouched, "@K@");
}

TEST(VersionHelpers, ComponentsAndNormalizedStrings) {
    // The result has exactly three components: absent ones become 0 and a fourth is dropped.
    // Negative or non-numeric parts become 0 in place, so "-1.x.7" keeps its 7 as the third
    // component.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"1.2", "1.2.0"}, {"10.3.4.5", "10.3.4"}, {"-1.x.7", "0.0.7"}, {std::nullopt, "0.0.0"}, {"5", "5.0.0"}};
    for (const auto& [input, expected] : cases) EXPECT_EQ(GADNormalizedVersionString(input), expected);
    EXPECT_EQ(GADStringFromVersionNumber({12, 1, 0}), "12.1.0");
}

TEST(JSONHelpers, TextAndSafety) {
    // The same error object serves several failing calls, so each check of its text has to come
    // straight after the call that filled it.
    platform::Error error;
    // Writing refuses a bare string at the top level, though reading accepts a bare 7 further
    // down.
    EXPECT_EQ(GADJSONStringFromObject(Value("bare"), &error), std::nullopt);
    EXPECT_EQ(error.code(), 22);
    EXPECT_EQ(error.localizedDescription(), "Invalid JSON.");
    EXPECT_EQ(GADJSONStringFromObject(Value::dictionary({{"k", Value::array({Value(1), Value(2)})}})),
              std::optional<std::string>("{\"k\":[1,2]}"));
    // The text is valid JSON but has the wrong top-level type, which counts as a failure with its
    // own message.
    EXPECT_EQ(GADJSONArrayFromString(std::string_view("{}"), &error), std::nullopt);
    EXPECT_EQ(error.localizedDescription(), "Invalid JSON array.");
    EXPECT_EQ(GADJSONArrayFromString(std::string_view("[]")), GADArray{});
    EXPECT_EQ(GADJSONDictionaryFromString(std::string_view("[]"), &error), std::nullopt);
    EXPECT_EQ(error.localizedDescription(), "Invalid JSON object.");
    EXPECT_EQ(GADJSONObjectFromString(std::string_view("7")), Value(7));
    EXPECT_EQ(GADJSONObjectFromString(std::nullopt), std::nullopt);

    // Binary data, NaN and dates have no JSON form. The date sits inside an array so that the
    // conversion must also reach nested values.
    GADDictionary unsafe{{"data", Value(Value::Data{1, 2})},
                         {"nan", Value(std::nan(""))},
                         {"nested", Value::array({Value::date(5), Value("ok")})}};
    GADDictionary safe = GADJSONSafeDictionary(unsafe);
    EXPECT_TRUE(GADIsValidJSONObject(Value(safe)));
    EXPECT_TRUE(safe.at("data").isString());
    // The valid neighbour of the converted date keeps its value and its index.
    EXPECT_EQ(safe.at("nested").asArray()->at(1), Value("ok"));

    EXPECT_EQ(GADJSONSafeError(GADInternalErrorWithCode(22, std::string("Invalid JSON."))),
              Value::dictionary({{"code", Value(22)},
                                 {"description", Value("Invalid JSON.")},
                                 {"domain", Value("com.zivire.vorov.internal")}}));
}

TEST(Base64Helpers, StandardAndWebSafeForms) {
    // These bytes split into the 6-bit groups 62, 63 and 60, giving "+", "/" and "8". They cover
    // both characters that the web-safe alphabet changes and also need padding.
    const std::vector<uint8_t> fbff{0xFB, 0xFF};
    EXPECT_EQ(GADBase64EncodedStringFromData(fbff), "+/8=");
    EXPECT_EQ(GADWebSafeBase64EncodedStringFromData(fbff), "-_8=");
    EXPECT_EQ(GADWebSafeBase64EncodedStringDotPadded(fbff), "-_8.");
    EXPECT_EQ(GADDataFromWebSafeBase64String("-_8="), fbff);
    EXPECT_EQ(GADDataFromWebSafeBase64String("-_8."), std::nullopt) << "the dot-padded form is not read back";
    EXPECT_EQ(GADBase64EncodedStringFromString("hello"), "aGVsbG8=");
    EXPECT_EQ(GADStringFromBase64String(std::string_view("aGVsbG8=")), std::optional<std::string>("hello"));
    adstest::ErrorReports reports;
    // A missing string is reported yet still answers with an empty string, not with nothing.
    EXPECT_EQ(GADStringFromBase64String(std::nullopt), std::optional<std::string>(""));
    EXPECT_EQ(reports.count("String cannot be nil"), 1u);
    // The base64 itself is valid here; the failure comes from turning the decoded byte into text.
    EXPECT_EQ(GADStringFromBase64String(std::string_view("/w==")), std::nullopt) << "0xFF is not UTF-8";
    EXPECT_EQ(GADStringFromBase64String(std::string_view("*!")), std::optional<std::string>(""))
        << "text that does not decode reads as empty data";
    EXPECT_EQ(reports.count("Could not represent string as UTF-8 data.\nString: *!"), 1u);
}

TEST(DigestHelpers, MD5) {
    // An empty string has a digest of its own, unlike a missing string, which gives no result.
    EXPECT_EQ(GADMD5HexStringOfString(std::string_view("")), std::optional<std::string>("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(GADMD5HexStringOfString(std::string_view("abc")), std::optional<std::string>("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(GADMD5HexStringOfString(std::nullopt), std::nullopt);
    EXPECT_EQ(GADMD5Digest(std::nullopt), std::nullopt);
    adstest::ErrorReports reports;
    // One byte short of the 16 that an MD5 digest has.
    const std::vector<uint8_t> shortDigest(15, 0);
    EXPECT_EQ(GADMD5HexStringFromDigest(shortDigest), std::nullopt);
    EXPECT_EQ(reports.count("Data must be 16 bytes long. Length: 15"), 1u);
}

TEST(InflateHelpers, LimitsAndMalformedStreams) {
    adstest::ErrorReports reports;
    std::string text(5000, 'x');
    std::vector<uint8_t> stream = deflateRaw(text);
    std::optional<std::vector<uint8_t>> inflated = GADInflateData(stream.data(), stream.size());
    ASSERT_TRUE(inflated.has_value());
    EXPECT_EQ(std::string(inflated->begin(), inflated->end()), text);

    EXPECT_EQ(GADInflateData(nullptr, 4), std::nullopt);
    EXPECT_EQ(GADInflateData(stream.data(), 0), std::nullopt);
    EXPECT_TRUE(reports.messages().empty()) << "no input is refused silently";

    // A complete stream followed by extra bytes is refused as a whole; the data already inflated
    // is not returned.
    std::vector<uint8_t> junk = stream;
    junk.insert(junk.end(), {1, 2, 3});
    EXPECT_EQ(GADInflateData(junk.data(), junk.size()), std::nullopt);
    EXPECT_EQ(reports.count("Inflate failed. Extra data past end of stream. Remaining length: 3"), 1u);

    std::vector<uint8_t> truncated(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    EXPECT_EQ(GADInflateData(truncated.data(), truncated.size()), std::nullopt);
    // Status -5 is zlib's Z_BUF_ERROR, and zlib sets no message text here, hence NULL.
    EXPECT_EQ(reports.count("Inflate failed. Status: -5. Message: NULL"), 1u) << "a stream cut short runs out of input";

    // The size limit: an input of exactly 10,485,760 bytes is inflated, one of a byte more is
    // refused before any work, though both are valid streams.
    std::optional<std::vector<uint8_t>> atLimit = GADInflateData(storedStream(10485760).data(), 10485760);
    ASSERT_TRUE(atLimit.has_value()) << "an input of exactly the limit is inflated";
    // 10,485,760 bytes of input less 160 block headers of 5 bytes each.
    EXPECT_EQ(atLimit->size(), 10484960u);
    EXPECT_EQ(std::count(atLimit->begin(), atLimit->end(), 'a'), 10484960);
    EXPECT_EQ(reports.count("Data too large for in-memory inflation. Find another solution."), 0u);
    // Earlier checks have already left reports, so the count is taken here to show that the
    // oversized input adds exactly one.
    const size_t failuresBefore = reports.messages().size();
    EXPECT_EQ(GADInflateData(storedStream(10485761).data(), 10485761), std::nullopt);
    EXPECT_EQ(reports.count("Data too large for in-memory inflation. Find another solution."), 1u);
    EXPECT_EQ(reports.messages().size(), failuresBefore + 1) << "refused by its size alone";
}

TEST(BrotliHelpers, RefusesOutputLargerThanItsInput) {
    // Compression that does not pay gives no result, as with empty and one-byte texts; 1000 equal
    // characters shrink and survive the round trip.
    EXPECT_EQ(GADBrotliCompressString(""), std::nullopt);
    EXPECT_EQ(GADBrotliCompressString("x"), std::nullopt);
    std::optional<std::vector<uint8_t>> compressed = GADBrotliCompressString(std::string(1000, 'a'));
    ASSERT_TRUE(compressed.has_value());
    EXPECT_LT(compressed->size(), 1000u);
    EXPECT_EQ(platform::brotliDecompress(*compressed, 4096), std::vector<uint8_t>(1000, 'a'));
}

TEST(StringWithFormat, ConversionsOfTheQuotedTexts) {
    EXPECT_EQ(GADStringWithFormat("Operation timed out. Name: %@, timeout: %.1f seconds.", "n", 2.5),
              "Operation timed out. Name: n, timeout: 2.5 seconds.");
    EXPECT_EQ(GADStringWithFormat("Interval %f", -1.0), "Interval -1.000000");
    // "%%" prints a single percent sign and takes no argument.
    EXPECT_EQ(GADStringWithFormat("%d %ld %s %%", 3, 4L, "x"), "3 4 x %");
    // A percent sign inside an argument is copied as it is and not read as a conversion. "%@"
    // takes a std::string here and a C string above.
    EXPECT_EQ(GADStringWithFormat("<Zivire> %@", std::string("50% off")), "<Zivire> 50% off");
    // Conversions left without an argument print nothing, and the text around them stays.
    EXPECT_EQ(GADStringWithFormat("missing %@ and %d"), "missing  and ");
}

TEST(CollectionHelpers, MapAndHashTables) {
    adstest::ErrorReports reports;
    std::map<std::string, int> table{{"a", 1}};
    GADMapTableSetObject(&table, std::optional<std::string>("b"), std::optional<int>(2));
    // An empty value leaves the existing entry for "a" at 1, and the empty key on the next line
    // removes nothing.
    GADMapTableSetObject(&table, std::optional<std::string>("a"), std::optional<int>());
    GADMapTableRemoveObject(&table, std::optional<std::string>());
    EXPECT_EQ(table, (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
    GADMapTableRemoveObject(&table, std::optional<std::string>("a"));
    EXPECT_EQ(table.size(), 1u);

    std::set<int> hashTable;
    GADHashTableAddObject(&hashTable, std::optional<int>(4));
    // The empty add and remove leave the set holding just 4, and each is reported with its own
    // text.
    GADHashTableAddObject(&hashTable, std::optional<int>());
    GADHashTableRemoveObject(&hashTable, std::optional<int>());
    EXPECT_EQ(hashTable, std::set<int>{4});
    EXPECT_TRUE(reports.containsPrefix("Cannot add nil object to hash table. Hash table: "));
    EXPECT_TRUE(reports.containsPrefix("Cannot remove nil object from hash table. Hash table: "));
}
