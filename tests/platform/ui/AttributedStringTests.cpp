// Attributed strings: attribute edits over UTF-16 ranges, seen through the effective ranges and
// font runs they report, and what a long text costs to hold.
#include <malloc.h>

#include <string>
#include <utility>
#include <vector>

#include "UITestSupport.h"
#include "platform/ui/kit/NSAttributedString.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through `__has_feature`, GCC through `__SANITIZE_ADDRESS__` below.
// The `#if` is nested because a preprocessor without `__has_feature` can't parse the call. Should
// both apply, the second definition is identical and so allowed.
#define SONVALE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SONVALE_TEST_ASAN 1
#endif
#ifdef SONVALE_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace platform::testing {
namespace {

// Bytes the heap holds for the program right now (the sanitizer's allocator when it is in use).
size_t heapInUse() {
#ifdef SONVALE_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    // `uordblks` leaves out blocks that glibc maps on their own, as it commonly does with large
    // ones, so a text of 2,000,000 bytes could go uncounted without `hblkhd`.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small blocks and mapped ones
#endif
}

struct TextRun {
    NSRange range;
    NSTextAttributes attributes;
    bool operator==(const TextRun&) const = default;
};

// The string's runs, walked through the effective ranges it reports.
std::vector<TextRun> runsOf(const NSAttributedString& s) {
    std::vector<TextRun> runs;
    for (size_t i = 0; i < s.length();) {
        NSRange effective{};
        const NSTextAttributes attributes = s.attributesAtIndex(i, &effective);
        // `i` is where the previous run ended, so a range that begins elsewhere means the reported
        // runs overlap or leave a gap.
        EXPECT_EQ(effective.location, i);
        runs.push_back({effective, attributes});
        // Moves on by at least one unit, so an empty effective range shows up as a failed
        // comparison instead of an endless loop.
        i = effective.location + std::max<size_t>(effective.length, 1);
    }
    return runs;
}

std::vector<std::pair<std::optional<UIFont>, NSRange>> fontRunsOf(const NSAttributedString& s, NSRange range) {
    std::vector<std::pair<std::optional<UIFont>, NSRange>> runs;
    s.enumerateFontRuns(range, [&](const std::optional<UIFont>& font, NSRange r) { runs.push_back({font, r}); });
    return runs;
}

const UIFont kPlain = UIFont::systemFontOfSize(10);
const UIFont kBold = UIFont::boldSystemFontOfSize(12);
// `kPlain` and `kBold` must stay above these constants: the initialisers run from top to bottom
// and read them.
const NSTextAttributes kA{.font = kPlain};
const NSTextAttributes kB{.font = kBold};
const NSTextAttributes kARed{.font = kPlain, .foregroundColor = UIColor::red_()};
const NSTextAttributes kBRed{.font = kBold, .foregroundColor = UIColor::red_()};

// Each case edits a fresh `abcdefgh` in `kA`, 8 units, and lists all resulting runs, so a missed
// join fails just like a wrong split. In the overlapping case red covers units 0 to 3 and bold 2
// to 5, which cuts the text at 2, 4 and 6; `setFont` keeps the colour, so units 2 and 3 have both.
// The emoji is one character but two UTF-16 units, hence `{8, 2}`.
TEST(AttributedStrings, EditsSplitAndJoinRunsOverUTF16Ranges) {
    struct Case {
        const char* name;
        std::function<void(NSMutableAttributedString&)> edit;
        std::vector<TextRun> runs;
    };
    const std::vector<Case> cases = {
        {"a middle range", [](auto& s) { s.setFont(kBold, {2, 3}); }, {{{0, 2}, kA}, {{2, 3}, kB}, {{5, 3}, kA}}},
        {"set back to what it was",
         [](auto& s) {
             s.setFont(kBold, {2, 3});
             s.setFont(kPlain, {2, 3});
         },
         {{{0, 8}, kA}}},
        {"overlapping edits",
         [](auto& s) {
             s.setForegroundColor(UIColor::red_(), {0, 4});
             s.setFont(kBold, {2, 4});
         },
         {{{0, 2}, kARed}, {{2, 2}, kBRed}, {{4, 2}, kB}, {{6, 2}, kA}}},
        {"a range past the end is clamped", [](auto& s) { s.setFont(kBold, {6, 100}); }, {{{0, 6}, kA}, {{6, 2}, kB}}},
        {"an empty range changes nothing", [](auto& s) { s.setFont(kBold, {3, 0}); }, {{{0, 8}, kA}}},
        {"a range starting past the end changes nothing", [](auto& s) { s.setFont(kBold, {9, 2}); }, {{{0, 8}, kA}}},
        {"the whole text", [](auto& s) { s.setAttributes(kB, {0, 8}); }, {{{0, 8}, kB}}},
        {"appending alike text extends the last run", [](auto& s) { s.appendString("ij", kA); }, {{{0, 10}, kA}}},
        {"appending other text adds a run", [](auto& s) { s.appendString("😀", kB); }, {{{0, 8}, kA}, {{8, 2}, kB}}},
        {"appending nothing adds nothing", [](auto& s) { s.appendString("", kB); }, {{{0, 8}, kA}}},
        {"runs that become alike join",
         [](auto& s) {
             s.setFont(kBold, {1, 1});
             s.setFont(kBold, {3, 1});
             // Units 1 and 3 are bold already, so this edit has to join on both sides to give `{1,
             // 3}`.
             s.setFont(kBold, {2, 1});
         },
         {{{0, 1}, kA}, {{1, 3}, kB}, {{4, 4}, kA}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSMutableAttributedString s("abcdefgh", kA);
        c.edit(s);
        EXPECT_EQ(runsOf(s), c.runs);
    }
}

TEST(AttributedStrings, EqualTextAndAttributesCompareEqualHoweverBuilt) {
    const NSAttributedString whole("abcd", kA);
    NSMutableAttributedString appended("ab", kA);
    appended.appendString("cd", kA);
    EXPECT_EQ(appended, whole);

    NSMutableAttributedString edited("abcd", kA);
    edited.setFont(kBold, {1, 2});
    EXPECT_NE(edited, whole);
    edited.setFont(kPlain, {0, 4});
    EXPECT_EQ(edited, whole);
}

TEST(AttributedStrings, FontRunsJoinRunsThatShareAFontAndKeepToTheRange) {
    NSMutableAttributedString s("abcdefgh", kA);
    s.setFont(kBold, {2, 3});
    s.setForegroundColor(UIColor::red_(), {3, 1});  // splits the bold run, not its font
    using FontRuns = std::vector<std::pair<std::optional<UIFont>, NSRange>>;
    EXPECT_EQ(fontRunsOf(s, {0, 8}), (FontRuns{{kPlain, {0, 2}}, {kBold, {2, 3}}, {kPlain, {5, 3}}}));
    // Covers units 1 to 5: the plain runs are cut to one unit each, while the bold run lies inside
    // and stays whole.
    EXPECT_EQ(fontRunsOf(s, {1, 5}), (FontRuns{{kPlain, {1, 1}}, {kBold, {2, 3}}, {kPlain, {5, 1}}}));
    EXPECT_EQ(fontRunsOf(s, {3, 1}), (FontRuns{{kBold, {3, 1}}}));
    EXPECT_EQ(fontRunsOf(s, {6, 50}), (FontRuns{{kPlain, {6, 2}}}));
    EXPECT_TRUE(fontRunsOf(s, {8, 1}).empty());
    EXPECT_TRUE(fontRunsOf(NSAttributedString(), {0, 1}).empty());

    NSRange effective{};
    // Asking at the length itself is allowed and gives empty attributes with an empty range.
    EXPECT_EQ(s.attributesAtIndex(8, &effective), NSTextAttributes{});
    EXPECT_EQ(effective, (NSRange{8, 0}));
}

TEST(AttributedStrings, ALongTextWithFewStylesHoldsItsTextAndAFewRecords) {
    // A million UTF-16 units in three runs: two bytes a unit, not an attribute record a unit.
    const std::string text(1'000'000, 'a');
    // Taken after `text` exists, so its million bytes stay out of the difference. The count covers
    // the whole process, so other allocations in between would distort it.
    const size_t before = heapInUse();
    NSMutableAttributedString s(text, kA);
    s.setFont(kBold, {500'000, 10});
    const NSAttributedString copy = s;
    const size_t held = heapInUse() - before;
    EXPECT_EQ(copy.length(), 1'000'000u);
    // The bound is 6,000,000 bytes against 4,000,000 for two texts. An 8-byte pointer for each
    // unit would add 8,000,000 for a single string and break it.
    EXPECT_LT(held, 2 * 3'000'000u) << "two copies of 2,000,000 bytes of text and a few runs";
}

}  // namespace
}  // namespace platform::testing
