/*
 * Exercises a regular expression class that takes UTF-8 text but reports every position in UTF-16
 * units. Patterns expected to be valid go through one helper that reports a failed compile, while
 * invalid ones call make directly so that the returned error can be examined. Many tests are
 * tables whose rows run under SCOPED_TRACE, so a failure names its row. The tests share no state,
 * so each can run alone and in any order.
 */
#include "platform/util/RegularExpression.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/util/UTF16.h"

namespace platform {

// GoogleTest looks for this printer by argument type, and that lookup does not follow into an
// unnamed namespace, so it stands in platform itself. Without it a failed range comparison would
// print raw bytes.
static std::ostream& operator<<(std::ostream& os, const NSRange& r) {
    return os << "{" << r.location << ", " << r.length << "}";
}

namespace {

// ASSERT_TRUE cannot be used in a function that returns a value, so a failed compile is reported
// but does not stop the function from calling value(). Pass only patterns that must compile.
RegularExpression compile(std::string_view pattern, NSRegularExpressionOptions options = 0) {
    auto regex = RegularExpression::make(pattern, options);
    EXPECT_TRUE(regex.ok()) << pattern;
    return std::move(regex).value();
}

// The one answer for three situations below: a search without a match, a group that took no part,
// and a group index past the last.
constexpr NSRange kNoRange{NSNotFound, 0};

TEST(RegularExpressionTest, CaptureRangesCountUTF16Units) {
    // "🎵" is two UTF-16 units (four UTF-8 bytes), "é" one unit (two bytes).
    const std::string text = "\xf0\x9f\x8e\xb5 caf\xc3\xa9 bob@example.com";
    // In units the note is 0-1, the accented word 3-6 and "bob" starts at 8. Counted in bytes it
    // would start at 11, so a mix-up of the two shows at once.
    const auto regex = compile("(\\w+)@(\\w+)\\.com");
    EXPECT_EQ(regex.numberOfCaptureGroups(), 2u);
    const auto match = regex.firstMatch(text);
    ASSERT_TRUE(match);
    // The whole match counts as range 0, so two groups give three ranges and index 3 is the first
    // one out of bounds.
    EXPECT_EQ(match->numberOfRanges(), 3u);
    EXPECT_EQ(match->range(), NSMakeRange(8, 15));
    EXPECT_EQ(match->rangeAtIndex(1), NSMakeRange(8, 3));
    EXPECT_EQ(match->rangeAtIndex(2), NSMakeRange(12, 7));
    EXPECT_EQ(match->rangeAtIndex(3), kNoRange);
    EXPECT_EQ(substringWithRange(text, match->rangeAtIndex(2)), "example");

    const auto accented = compile("caf.").firstMatch(text);
    ASSERT_TRUE(accented);
    EXPECT_EQ(accented->range(), NSMakeRange(3, 4));
    // "." matches a whole supplementary character, two units.
    EXPECT_EQ(compile("^.").rangeOfFirstMatch(text), NSMakeRange(0, 2));
}

TEST(RegularExpressionTest, GroupsThatTakeNoPart) {
    // The second alternative matches at unit 1. Group 1 still exists in the pattern, so group 2
    // keeps its number.
    const auto match = compile("(a)|(b)").firstMatch("xb");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->rangeAtIndex(1), kNoRange);
    EXPECT_EQ(match->rangeAtIndex(2), NSMakeRange(1, 1));
    EXPECT_EQ(compile("x(y)?").firstMatch("x")->rangeAtIndex(1), kNoRange);
}

TEST(RegularExpressionTest, AllMatchesIncludingEmptyOnes) {
    // At 0 the "b" allows only an empty match, so the search steps on by one unit. It then takes
    // units 1 to 3 and finds a last empty match at the end, position 4.
    const auto all = compile("a*").matches("baaa");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].range(), NSMakeRange(0, 0));
    EXPECT_EQ(all[1].range(), NSMakeRange(1, 3));
    EXPECT_EQ(all[2].range(), NSMakeRange(4, 0));

    struct Case {
        const char* pattern;
        const char* text;
        size_t count;
    };
    // The bare "0x" has no hex digit after it and is not counted. Digits match one at a time, so 1
    // + 2 + 3 gives 6. In the address "?x" does not fit, and ".*" swallows everything after
    // "&adurl=".
    const Case cases[] = {
        {"0[xX][a-fA-F0-9]+", "at 0x1F and 0XBEEF, not 0x", 2},
        {"\\d", "a1b22c333", 6},
        {"x", "", 0},
        {"[&?]adurl=.*", "https://a.example/c?x=1&adurl=https://b", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(compile(c.pattern).numberOfMatches(c.text), c.count);
    }
    EXPECT_EQ(compile("z").rangeOfFirstMatch("abc"), kNoRange);
    EXPECT_FALSE(compile("z").firstMatch("abc"));
}

TEST(RegularExpressionTest, Options) {
    struct Case {
        const char* name;
        const char* pattern;
        // The baseline is what the option is measured against. The two expected counts differ in
        // each row, so an option that is silently ignored fails the test.
        NSRegularExpressionOptions options, baseline;
        const char* text;
        size_t withOption, withBaseline;
    };
    // The line separator row needs AnchorsMatchLines in its baseline too, or "^" would not match
    // after "\r" in either run. In the last row plain boundaries split "don't" at the apostrophe
    // and leave a lone "t", while Unicode rules keep it as one word.
    const Case cases[] = {
        {"case insensitive", "abc", NSRegularExpressionCaseInsensitive, 0, "xABCx", 1, 0},
        {"comments and whitespace", "a b # trailing comment", NSRegularExpressionAllowCommentsAndWhitespace, 0,
         "ab", 1, 0},
        {"ignore metacharacters", "a.b", NSRegularExpressionIgnoreMetacharacters, 0, "axb", 0, 1},
        {"dot matches line separators", "a.b", NSRegularExpressionDotMatchesLineSeparators, 0, "a\nb", 1, 0},
        {"anchors match lines", "^b$", NSRegularExpressionAnchorsMatchLines, 0, "a\nb\nc", 1, 0},
        {"unix line separators", "^b", NSRegularExpressionAnchorsMatchLines | NSRegularExpressionUseUnixLineSeparators,
         NSRegularExpressionAnchorsMatchLines, "a\rb", 0, 1},
        {"unicode word boundaries", "\\bt\\b", NSRegularExpressionUseUnicodeWordBoundaries, 0, "don't", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto withOption = compile(c.pattern, c.options);
        EXPECT_EQ(withOption.options(), c.options);
        EXPECT_EQ(withOption.numberOfMatches(c.text), c.withOption);
        EXPECT_EQ(compile(c.pattern, c.baseline).numberOfMatches(c.text), c.withBaseline);
    }
    // Metacharacters taken literally need not form a valid pattern.
    EXPECT_EQ(compile("a.b(", NSRegularExpressionIgnoreMetacharacters).numberOfMatches("a.b("), 1u);
}

TEST(RegularExpressionTest, SearchRangesAndMatchingOptions) {
    const std::string text = "abc abc abc";
    const auto regex = compile("abc");
    // Units 1 to 10 cut the first "abc" short and leave those at 4 and 8. The reported location
    // still counts from the start of the text, not of the range.
    EXPECT_EQ(regex.numberOfMatches(text, 0, NSMakeRange(1, 10)), 2u);
    EXPECT_EQ(regex.rangeOfFirstMatch(text, 0, NSMakeRange(1, 10)), NSMakeRange(4, 3));
    EXPECT_EQ(regex.numberOfMatches(text, 0, NSMakeRange(4, 2)), 0u);
    EXPECT_EQ(regex.numberOfMatches(text, 0, NSMakeRange(0, 12)), 0u);   // past the end: nothing
    // Even an empty range is refused when it starts beyond the 11 units of the text.
    EXPECT_EQ(regex.numberOfMatches(text, 0, NSMakeRange(12, 0)), 0u);
    // The range is not clipped to the text: clipping would have replaced the matches at 4 and 8.
    EXPECT_EQ(regex.stringByReplacingMatches(text, "X", 0, NSMakeRange(3, 20)), text);

    EXPECT_EQ(regex.numberOfMatches(text, NSMatchingAnchored, NSMakeRange(1, 10)), 0u);
    // Anchored matches must each begin where the one before ended. Those at 0 and 2 do, the "x" at
    // 4 breaks the chain, and the "ab" at 5 is not reached.
    EXPECT_EQ(compile("ab").numberOfMatches("ababxab", NSMatchingAnchored), 2u);

    // Anchors sit at the range edges unless told otherwise.
    EXPECT_EQ(compile("^abc").numberOfMatches(text, 0, NSMakeRange(4, 3)), 1u);
    // Here "^" means the start of the whole text, and unit 4 is not that.
    EXPECT_EQ(compile("^abc").numberOfMatches(text, NSMatchingWithoutAnchoringBounds, NSMakeRange(4, 3)), 0u);
    // Lookahead and word boundaries see outside the range only with transparent bounds.
    EXPECT_EQ(compile("abc(?= )").numberOfMatches(text, 0, NSMakeRange(4, 3)), 0u);
    // The space the lookahead needs is unit 7, just outside the range of 4 to 6.
    EXPECT_EQ(compile("abc(?= )").numberOfMatches(text, NSMatchingWithTransparentBounds, NSMakeRange(4, 3)), 1u);
    EXPECT_EQ(compile("\\babc").numberOfMatches("xabc", 0, NSMakeRange(1, 3)), 1u);
    // The "x" before the range is now visible, so there is no boundary between it and "a".
    EXPECT_EQ(compile("\\babc").numberOfMatches("xabc", NSMatchingWithTransparentBounds, NSMakeRange(1, 3)), 0u);
}

TEST(RegularExpressionTest, ReplacementTemplates) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* templ;
        const char* expected;
    };
    // A backslash makes the next character literal, and a dollar sign without a digit after it
    // stays as it is. For "$10" with one group, 10 names no group but 1 does, so the "0" is plain
    // text.
    const Case cases[] = {
        {"(\\w+) (\\w+)", "hello world", "$2 $1", "world hello"},
        {"(\\w+)", "abc", "[$0]", "[abc]"},
        {"(\\w+)", "abc", "\\$1 costs \\\\", "$1 costs \\"},
        {"(a)", "a", "$10", "a0"},         // only as many digits as name a group
        {"(a)", "a", "$9", ""},            // no such group
        {"(a)|(b)", "b", "<$1|$2>", "<|b>"},  // a group that took no part
        {"a", "a", "cost $", "cost $"},
        {"a", "a", "$x", "$x"},
        {"0[xX][a-fA-F0-9]+", "crash at 0x1f2e in 0XAB", "#", "crash at # in #"},
        {"/+$", "https://example.com:80///", "", "https://example.com:80"},
        {"\xc3\xa9", "caf\xc3\xa9 \xf0\x9f\x8e\xb5 \xc3\xa9", "e", "cafe \xf0\x9f\x8e\xb5 e"},
        {"x", "no match here", "y", "no match here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.templ);
        EXPECT_EQ(compile(c.pattern).stringByReplacingMatches(c.text, c.templ), c.expected);
    }
    const auto regex = compile("(b+)");
    const auto match = regex.firstMatch("abbc");
    ASSERT_TRUE(match);
    // Expands the template for one match already found and returns only that, without the "a" and
    // "c" around it.
    EXPECT_EQ(regex.replacementString(*match, "abbc", "<$1>"), "<bb>");
}

TEST(RegularExpressionTest, MacroTemplateWithEscapedValue) {
    // A macro is a key between two at-signs; a doubled at-sign stands for a literal one.
    const std::string value = "$5 \\ off";
    // The lookbehind forces a run of at-signs to be read from its first one. Pairs go into group 1
    // and one sign must be left to open the macro, so only odd runs open: "@@@KEY@" captures "@@",
    // while "@@KEY@@" does not match.
    const auto regex = compile("(?<!@)((?:@@)*)@KEY(?<!@)((?:@@)*)@");
    // The groups put the doubled signs back. Unescaped, "$5" in the value would be read as a
    // missing group and vanish, and the backslash would be consumed as an escape.
    const std::string templ = "$1" + RegularExpression::escapedTemplate(value) + "$2";
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"a @KEY@ b", "a " + value + " b"},
        {"@@KEY@@", "@@KEY@@"},
        {"@@@KEY@", "@@" + value},
        {"@KEY@ @KEY@", value + " " + value},
        // The closing at-sign of one macro cannot open the next.
        {"@KEY@@KEY@", value + "@KEY@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(regex.stringByReplacingMatches(c.text, templ), c.expected);
    }
}

TEST(RegularExpressionTest, EscapedPatternMatchesItselfLiterally) {
    const std::string literal = "a.b*c+(d)[e]{f}^$|\\/?";
    const auto regex = compile(RegularExpression::escapedPattern(literal));
    // The literal is pure ASCII, so its byte size equals its length in UTF-16 units.
    EXPECT_EQ(regex.rangeOfFirstMatch("xx" + literal), NSMakeRange(2, literal.size()));
    // Differs only in the second character, which an unescaped dot would have accepted.
    EXPECT_EQ(regex.numberOfMatches("a_b*c+(d)[e]{f}^$|\\/?"), 0u);
}

TEST(RegularExpressionTest, InvalidPatternsGiveCocoaError) {
    // The empty pattern counts as invalid as well, and the last entry is a single backslash with
    // nothing to escape.
    for (const char* pattern : {"", "(", "[a-", "a{2,1}", "*a", "(?<name", "\\"}) {
        SCOPED_TRACE(pattern);
        const auto regex = RegularExpression::make(pattern);
        ASSERT_FALSE(regex.ok());
        EXPECT_EQ(regex.error().domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(regex.error().code(), 2048);
        // A missing key becomes a null pointer, so the ASSERT below ends the test before anything
        // is dereferenced.
        const Value* invalid = regex.error().userInfo().find(kInvalidValueKey) != regex.error().userInfo().end()
                                   ? &regex.error().userInfo().find(kInvalidValueKey)->second
                                   : nullptr;
        ASSERT_NE(invalid, nullptr);
        EXPECT_EQ(invalid->stringValue(), pattern);
        EXPECT_EQ(regex.error().localizedDescription(), std::string("The value \u201c") + pattern + "\u201d is invalid.");
    }
}

TEST(RegularExpressionTest, RunawayBacktrackingEndsTheSearch) {
    // Exponential on a non-matching subject; the step budget ends it instead of hanging.
    const auto regex = compile("^(a+)+$");
    const std::string subject = std::string(40, 'a') + "b";
    EXPECT_EQ(regex.numberOfMatches(subject), 0u);
    // The first greedy attempt succeeds here, so the same pattern stays well within the budget.
    EXPECT_EQ(regex.numberOfMatches(std::string(40, 'a')), 1u);
}

}  // namespace
}  // namespace platform
