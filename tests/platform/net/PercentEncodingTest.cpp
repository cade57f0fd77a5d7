/*
 * Checks percent-encoding in both directions against fixed tables. The allowed sets are compared
 * byte by byte first, then strings are encoded through those sets, and last escapes are decoded
 * back. Both directions answer with an optional string: nullopt means the text was refused, while
 * an empty string is a valid result.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/net/PercentEncoding.h"

namespace platform {
namespace {

constexpr const char* kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

struct SetCase {
    const char* name;
    // The accessor is kept as a function pointer, so the set is first fetched when a test body
    // calls it, not while the parameter table is built.
    const PercentEncodingSet& (*set)();
    std::string punctuation;  // every allowed character besides letters and digits
};

class PercentEncodingSetTest : public ::testing::TestWithParam<SetCase> {};

// Every ASCII character is checked against Foundation's definition of the set.
TEST_P(PercentEncodingSetTest, HoldsExactlyFoundationsCharacters) {
    const SetCase& c = GetParam();
    const std::string allowed = std::string(kAlnum) + c.punctuation;
    // Character 0 is covered too: find takes a single char, so a NUL is looked up like any other
    // and is expected to be outside the set.
    for (int ch = 0; ch < 128; ++ch) {
        EXPECT_EQ(c.set().contains(static_cast<unsigned char>(ch)), allowed.find(static_cast<char>(ch)) != std::string::npos)
            << c.name << " character " << ch;
    }
    // No byte from 128 up belongs to a set, which is why multi-byte UTF-8 text is escaped byte by
    // byte.
    for (int ch = 128; ch < 256; ++ch) EXPECT_FALSE(c.set().contains(static_cast<unsigned char>(ch)));
}

// The sets differ in few places: host adds colon and square brackets to the user characters, path
// allows slash, colon and @ but not the semicolon, and query and fragment allow both semicolon and
// question mark.
INSTANTIATE_TEST_SUITE_P(
    Foundation, PercentEncodingSetTest,
    ::testing::Values(SetCase{"user", &PercentEncodingSet::urlUserAllowed, "!$&'()*+,-.;=_~"},
                      SetCase{"password", &PercentEncodingSet::urlPasswordAllowed, "!$&'()*+,-.;=_~"},
                      SetCase{"host", &PercentEncodingSet::urlHostAllowed, "!$&'()*+,-.:;=[]_~"},
                      SetCase{"path", &PercentEncodingSet::urlPathAllowed, "!$&'()*+,-./:=@_~"},
                      SetCase{"query", &PercentEncodingSet::urlQueryAllowed, "!$&'()*+,-./:;=?@_~"},
                      SetCase{"fragment", &PercentEncodingSet::urlFragmentAllowed, "!$&'()*+,-./:;=?@_~"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EncodeCase {
    const PercentEncodingSet& (*set)();
    const char* input;
    const char* expected;
};

class AddingPercentEncodingTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(AddingPercentEncodingTest, EncodesEveryByteOutsideTheSet) {
    const EncodeCase& c = GetParam();
    // Wrapping the expected text in an optional makes a refused input fail even where the expected
    // text is empty.
    EXPECT_EQ(addingPercentEncoding(c.input, c.set()), std::optional<std::string>(c.expected)) << c.input;
}

// In the first row only the space, # and % leave the query set and become %20, %23 and %25. In the
// second, the euro sign is three bytes and so three escapes, %E2%82%AC, with upper-case digits.
INSTANTIATE_TEST_SUITE_P(
    Sets, AddingPercentEncodingTest,
    ::testing::Values(
        EncodeCase{&PercentEncodingSet::urlQueryAllowed, "a b&c=d/?:@#%", "a%20b&c=d/?:@%23%25"},
        EncodeCase{&PercentEncodingSet::urlQueryAllowed, "caf\xc3\xa9 \xe2\x82\xac", "caf%C3%A9%20%E2%82%AC"},
        EncodeCase{&PercentEncodingSet::urlPathAllowed, "a b;c?d/e:f@g#", "a%20b%3Bc%3Fd/e:f@g%23"},
        EncodeCase{&PercentEncodingSet::urlHostAllowed, "[::1]:80 x/", "[::1]:80%20x%2F"},
        EncodeCase{&PercentEncodingSet::urlFragmentAllowed, "a#b c?/", "a%23b%20c?/"},
        EncodeCase{&PercentEncodingSet::urlUserAllowed, "us:er@x/", "us%3Aer%40x%2F"},
        EncodeCase{&PercentEncodingSet::urlPasswordAllowed, "p:w@d 1", "p%3Aw%40d%201"},
        EncodeCase{&PercentEncodingSet::urlQueryAllowed, "", ""},
        EncodeCase{&PercentEncodingSet::urlQueryAllowed, "\x01\x7f", "%01%7F"}));

TEST(PercentEncodingTest, CustomSetsAndInvalidText) {
    // Removing c leaves a, b and the hyphen, so c (0x63) and d (0x64) are escaped although both
    // are plain letters.
    const auto set = PercentEncodingSet::fromCharacters("abc-").removing("c");
    EXPECT_EQ(addingPercentEncoding("abcd-", set), "ab%63%64-");
    // Text that is not UTF-8 has no encoding, as a string that is not Unicode has none.
    EXPECT_EQ(addingPercentEncoding("\xff", PercentEncodingSet::urlQueryAllowed()), std::nullopt);
    // 0xC3 opens a two-byte sequence, so alone it is cut short; 0xFF can't occur in UTF-8 at all.
    EXPECT_EQ(addingPercentEncoding("\xc3", PercentEncodingSet::urlQueryAllowed()), std::nullopt);
}

TEST(PercentEncodingTest, RemovingPercentEncoding) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    // Hex digits count in either case, and a plus sign stays a plus. Escapes that are well formed
    // but decode to invalid UTF-8 are refused as a whole. Decoding makes one pass: %2541 yields
    // %41, not A.
    const Case cases[] = {
        {"%41%42c", "ABc"},          {"a+b", "a+b"},          {"%c3%A9", "\xc3\xa9"},
        {"", ""},                    {"%", std::nullopt},     {"%4", std::nullopt},
        {"%zz", std::nullopt},       {"abc%", std::nullopt},  {"%FF", std::nullopt},
        {"%C3", std::nullopt},       {"%ED%A0%80", std::nullopt},  // a lone surrogate
        {"%C0%AF", std::nullopt},    // overlong
        {"%2541", "%41"},
    };
    for (const auto& c : cases) EXPECT_EQ(removingPercentEncoding(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace platform
