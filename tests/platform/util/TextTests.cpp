/*
 * Checks text helpers that work on UTF-8 strings: decoding single-byte encodings, validation,
 * conversion to and from UTF-16, case mapping, comparison without regard to case, and trimming.
 * The functions are free-standing, so each test is mainly a table of inputs and expected results.
 * Non-ASCII UTF-8 is written as byte escapes, which lets the tables also hold malformed input and
 * fixes the exact bytes expected.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/util/TextCase.h"
#include "platform/util/TextEncoding.h"
#include "platform/util/Trimming.h"
#include "platform/util/UTF16.h"

namespace platform {
namespace {

TEST(TextEncodingTest, SingleByteEncodingsToUTF8) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string latin1, windows1252;
    };
    // Latin-1 turns each byte into the code point of the same number, so 0x80 becomes U+0080,
    // whereas Windows-1252 makes it the euro sign, U+20AC. The last row gives its length, since a
    // plain literal would end at the zero byte.
    const Case cases[] = {
        {"accent", "Caf\xe9", "Caf\xc3\xa9", "Caf\xc3\xa9"},
        {"euro", "\x80", "\xc2\x80", "\xe2\x82\xac"},
        {"curly quotes", "\x93hi\x94", "\xc2\x93hi\xc2\x94", "\xe2\x80\x9chi\xe2\x80\x9d"},
        {"undefined byte kept as C1", "\x81", "\xc2\x81", "\xc2\x81"},
        {"y diaeresis", "\xff\x9f", "\xc3\xbf\xc2\x9f", "\xc3\xbf\xc5\xb8"},
        {"ascii and nul", std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stringFromLatin1(c.bytes), c.latin1);
        EXPECT_EQ(stringFromWindows1252(c.bytes), c.windows1252);
        EXPECT_TRUE(isValidUTF8(stringFromWindows1252(c.bytes)));
    }
}

TEST(TextEncodingTest, UTF8Validation) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The invalid rows sit close to the limits. F4 90 80 80, for example, decodes to 0x110000, one
    // past the highest code point.
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true},
        {"Caf\xe9", false},              // Latin-1 byte
        {"\xc0\xaf", false},             // overlong "/"
        {"\xe0\x80\xaf", false},         // overlong, three bytes
        {"\xed\xa0\x80", false},         // surrogate
        {"\xf4\x90\x80\x80", false},     // above U+10FFFF
        {"\xe2\x82", false},             // truncated
        {"\x80", false},                 // lone continuation
        {"\xf0\x9f\x8e", false},         // truncated four-byte form
    };
    for (const Case& c : cases) {
        // PrintToString escapes the bytes, so that malformed input stays readable in the failure
        // message.
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(isValidUTF8(c.bytes), c.valid);
    }
}

TEST(UTF16Test, ConversionsAndRanges) {
    // The string is 8 bytes but 5 units: the note takes bytes 1-4 and units 1-2, é bytes 5-6 and
    // unit 3, z byte 7 and unit 4. The ranges below all rest on this layout.
    const std::string text = "a\xf0\x9f\x8e\xb5\xc3\xa9z";  // a, U+1F3B5, é, z
    EXPECT_EQ(utf16FromUTF8(text), u"a\U0001F3B5\u00e9z");
    EXPECT_EQ(utf8FromUTF16(utf16FromUTF8(text)), text);
    // Neither direction fails on malformed input: a stray byte and an unpaired surrogate each
    // become one U+FFFD.
    EXPECT_EQ(utf16FromUTF8("x\xffy"), u"x\uFFFDy");
    EXPECT_EQ(utf8FromUTF16(u"a\xD800z"), "a\xef\xbf\xbdz");

    struct Case {
        NSRange range;
        std::optional<std::string> expected;
    };
    // Position 5 is the end of the text, so an empty range there is valid and gives an empty
    // string. From 6 on the result is nullopt, which keeps "empty" and "out of bounds" apart.
    const Case cases[] = {
        {{0, 1}, "a"},
        {{1, 2}, "\xf0\x9f\x8e\xb5"},
        {{1, 1}, "\xef\xbf\xbd"},  // half of a surrogate pair
        {{3, 2}, "\xc3\xa9z"},
        {{5, 0}, ""},
        {{0, 6}, std::nullopt},
        {{6, 0}, std::nullopt},
        {{NSNotFound, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.location);
        EXPECT_EQ(substringWithRange(text, c.range), c.expected);
    }

    EXPECT_EQ(utf16RangeFromUTF8Range(text, 1, 4), NSMakeRange(1, 2));
    // The arguments are a byte offset and a byte length: 3 bytes from 5 are é and z, two units
    // from 3.
    EXPECT_EQ(utf16RangeFromUTF8Range(text, 5, 3), NSMakeRange(3, 2));
    EXPECT_EQ(utf16RangeFromUTF8Range(text, 0, 8), NSMakeRange(0, 5));
    EXPECT_EQ(utf16RangeFromUTF8Range(text, 2, 1), std::nullopt);  // inside a character
    EXPECT_EQ(utf16RangeFromUTF8Range(text, 0, 9), std::nullopt);
}

TEST(TextCaseTest, Mapping) {
    struct Case {
        std::string text;
        std::string locale;
        std::string lower, upper, capitalized;
    };
    // Upper case can lengthen the text, as ß becomes SS. Capitalizing starts a word only after
    // white space and lowers the rest, so "foo-bar" gives "Foo-bar" and "(hello)" is unchanged
    // because its first character is no letter. Literals are split before "e" and "a", which a hex
    // escape would otherwise take in as further digits.
    const Case cases[] = {
        {"hello wORLD", "", "hello world", "HELLO WORLD", "Hello World"},
        {"stra\xc3\x9f" "e", "", "stra\xc3\x9f" "e", "STRASSE", "Stra\xc3\x9f" "e"},
        {"foo-bar\tbaz\nqux", "", "foo-bar\tbaz\nqux", "FOO-BAR\tBAZ\nQUX", "Foo-bar\tBaz\nQux"},
        {"istanbul", "tr", "istanbul", "\xc4\xb0STANBUL", "\xc4\xb0stanbul"},
        {"I", "tr", "\xc4\xb1", "I", "I"},
        {"I", "", "i", "I", "I"},
        {"  two  spaces ", "", "  two  spaces ", "  TWO  SPACES ", "  Two  Spaces "},
        {"(hello) x", "", "(hello) x", "(HELLO) X", "(hello) X"},
        {"\xc7\x86" "a", "", "\xc7\x86" "a", "\xc7\x84" "A", "\xc7\x85" "a"},  // dz digraph: title case differs
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.locale);
        // Leaving the locale out must give the same result as passing an empty one.
        if (c.locale.empty()) {
            EXPECT_EQ(lowercaseString(c.text), c.lower);
            EXPECT_EQ(uppercaseString(c.text), c.upper);
            EXPECT_EQ(capitalizedString(c.text), c.capitalized);
        }
        EXPECT_EQ(lowercaseString(c.text, c.locale), c.lower);
        EXPECT_EQ(uppercaseString(c.text, c.locale), c.upper);
        EXPECT_EQ(capitalizedString(c.text, c.locale), c.capitalized);
    }
}

TEST(TextCaseTest, CaseInsensitiveCompare) {
    struct Case {
        const char* a;
        const char* b;
        NSComparisonResult result;
    };
    // ß compares equal to SS, so strings of different lengths can be the same. A string that is a
    // prefix of another sorts before it.
    const Case cases[] = {
        {"abc", "ABC", NSComparisonResult::OrderedSame},
        {"abc", "ABD", NSComparisonResult::OrderedAscending},
        {"b", "A", NSComparisonResult::OrderedDescending},
        {"Stra\xc3\x9f" "e", "STRASSE", NSComparisonResult::OrderedSame},
        {"ab", "abc", NSComparisonResult::OrderedAscending},
        {"", "", NSComparisonResult::OrderedSame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(caseInsensitiveCompare(c.a, c.b), c.result);
    }
}

TEST(TrimmingTest, WhitespaceAndNewlines) {
    struct Case {
        std::string text, expected;
    };
    // Only the two ends are trimmed: the newline inside "a \n b" stays, and text made of white
    // space alone becomes empty.
    const Case cases[] = {
        {"  hi there \n", "hi there"},
        {"\xc2\xa0\xe2\x80\x83\t x \xe2\x80\xa8\r\n", "x"},  // no-break space, em space, line separator
        {"\xc2\x85title\xe3\x80\x80", "title"},                 // next line, ideographic space
        {"   ", ""},
        {"", ""},
        {"a \n b", "a \n b"},
        {" \xff ", "\xff"},  // an invalid byte is content, not space
        {"\xe2\x80\x8b" "x", "\xe2\x80\x8b" "x"},  // zero-width space is not white space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(stringByTrimmingWhitespaceAndNewlines(c.text), c.expected);
    }
}

}  // namespace
}  // namespace platform
