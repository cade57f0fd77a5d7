#pragma once
// Regular expressions with the phone's syntax and semantics (ICU's engine underneath).
//
// Text goes in as UTF-8; every position that comes out (match ranges, capture ranges) and every
// search range that goes in counts UTF-16 code units, as the phone does, so that ranges can be
// compared with its documented values. utf16FromUTF8 / substringWithRange (UTF16.h) convert.
//
// A compiled expression is immutable and may be used from several threads at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/util/NSRange.h"

namespace platform {

using NSRegularExpressionOptions = uint32_t;
inline constexpr NSRegularExpressionOptions NSRegularExpressionCaseInsensitive = 1 << 0;
inline constexpr NSRegularExpressionOptions NSRegularExpressionAllowCommentsAndWhitespace = 1 << 1;
inline constexpr NSRegularExpressionOptions NSRegularExpressionIgnoreMetacharacters = 1 << 2;
inline constexpr NSRegularExpressionOptions NSRegularExpressionDotMatchesLineSeparators = 1 << 3;
inline constexpr NSRegularExpressionOptions NSRegularExpressionAnchorsMatchLines = 1 << 4;
inline constexpr NSRegularExpressionOptions NSRegularExpressionUseUnixLineSeparators = 1 << 5;
inline constexpr NSRegularExpressionOptions NSRegularExpressionUseUnicodeWordBoundaries = 1 << 6;

using NSMatchingOptions = uint32_t;
// Matches must start at the beginning of the search range (each following one where the
// previous ended).
inline constexpr NSMatchingOptions NSMatchingAnchored = 1 << 2;
// Lookahead, lookbehind and word boundaries may see the text outside the search range.
inline constexpr NSMatchingOptions NSMatchingWithTransparentBounds = 1 << 3;
// ^ and $ do not match at the edges of the search range (only at the text's).
inline constexpr NSMatchingOptions NSMatchingWithoutAnchoringBounds = 1 << 4;

// The error domain and code of a pattern that does not compile.
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr int64_t kRegularExpressionInvalidPatternCode = 2048;
inline constexpr const char* kInvalidValueKey = "NSInvalidValue";

// One match: range 0 is the whole match, range i the i-th capture group, {NSNotFound, 0} for a
// group that took no part.
class TextCheckingResult {
public:
    explicit TextCheckingResult(std::vector<NSRange> ranges) : ranges_(std::move(ranges)) {}

    NSRange range() const { return rangeAtIndex(0); }
    // {NSNotFound, 0} also for an index beyond the groups.
    NSRange rangeAtIndex(size_t index) const;
    size_t numberOfRanges() const { return ranges_.size(); }

    bool operator==(const TextCheckingResult&) const = default;

private:
    std::vector<NSRange> ranges_;
};

class RegularExpression {
public:
    // An Error in kCocoaErrorDomain, code 2048, with the pattern under kInvalidValueKey, when
    // the pattern does not compile.
    static Result<RegularExpression> make(std::string_view pattern, NSRegularExpressionOptions options = 0);

    const std::string& pattern() const;
    NSRegularExpressionOptions options() const;
    size_t numberOfCaptureGroups() const;

    // Searches `range` of `string` (the whole string when absent). A range that runs past the
    // end of the string finds nothing (and replaces nothing). A search that runs out of its
    // step budget (pathological backtracking) ends as if no further match existed.
    std::vector<TextCheckingResult> matches(std::string_view string, NSMatchingOptions options = 0,
                                            std::optional<NSRange> range = std::nullopt) const;
    std::optional<TextCheckingResult> firstMatch(std::string_view string, NSMatchingOptions options = 0,
                                                 std::optional<NSRange> range = std::nullopt) const;
    size_t numberOfMatches(std::string_view string, NSMatchingOptions options = 0,
                           std::optional<NSRange> range = std::nullopt) const;
    // {NSNotFound, 0} when there is no match.
    NSRange rangeOfFirstMatch(std::string_view string, NSMatchingOptions options = 0,
                              std::optional<NSRange> range = std::nullopt) const;

    // Replaces every match in `range` by the template, in which $0 is the whole match, $n the
    // n-th group (as many digits are taken as still name an existing group; a group that does
    // not exist or took no part gives nothing) and a backslash takes the next character
    // literally. A "$" not followed by a digit is itself.
    std::string stringByReplacingMatches(std::string_view string, std::string_view templ,
                                         NSMatchingOptions options = 0,
                                         std::optional<NSRange> range = std::nullopt) const;
    // The template filled in for one match of `string`.
    std::string replacementString(const TextCheckingResult& result, std::string_view string,
                                  std::string_view templ) const;

    // `text` with the pattern metacharacters escaped, so that it matches itself literally.
    static std::string escapedPattern(std::string_view text);
    // `text` with "\" and "$" escaped, so that a template inserts it literally.
    static std::string escapedTemplate(std::string_view text);

    struct Compiled;

private:
    explicit RegularExpression(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace platform
