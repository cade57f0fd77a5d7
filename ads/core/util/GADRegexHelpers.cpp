/*
 * Compiles patterns and applies them to strings, logging those that do not compile. The matching
 * helpers compile the pattern on each call, and an invalid one simply counts as no match.
 */
#include "ads/core/util/GADRegexHelpers.h"

#include "ads/core/logging/GADEventLog.h"
#include "platform/util/UTF16.h"

std::optional<platform::RegularExpression> GADRegularExpression(std::string_view pattern) {
    platform::Result<platform::RegularExpression> expression = platform::RegularExpression::make(pattern);
    if (!expression.ok()) {
        GADLogErrorEventWithFormat(nullptr, "Invalid pattern: %@\n%@", pattern, expression.error());
        return std::nullopt;
    }
    return std::move(expression).value();
}

bool GADStringMatchesPatternOnce(std::string_view pattern, std::string_view string) {
    std::optional<platform::RegularExpression> expression = GADRegularExpression(pattern);
    // Exactly one match is required, so a second occurrence gives false just as none does.
    return expression && expression->numberOfMatches(string) == 1;
}

std::optional<std::string> GADRegexFirstMatchGroups(std::string_view pattern, std::string_view string) {
    std::optional<platform::RegularExpression> expression = GADRegularExpression(pattern);
    if (!expression) return std::nullopt;
    std::optional<platform::TextCheckingResult> match = expression->firstMatch(string);
    if (!match) return std::nullopt;
    // Range 0 is the whole match, so the search starts at 1, and a pattern without capture groups
    // gives none.
    for (size_t group = 1; group < match->numberOfRanges(); ++group) {
        platform::NSRange range = match->rangeAtIndex(group);
        // Groups on an alternative that was not taken have no location: for (a)|(b) on "b", group
        // 1 is skipped and group 2 gives "b".
        if (range.location == platform::NSNotFound) continue;
        return platform::substringWithRange(string, range);
    }
    return std::nullopt;
}
