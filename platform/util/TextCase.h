#pragma once
// Case mapping and case-insensitive comparison of UTF-8 text with Unicode's full rules
// ("ß" upper-cases to "SS"). Without a locale the mapping is the locale-neutral one; with a
// locale identifier ("tr", "de_DE") its special rules apply (Turkish dotted and dotless i).

#include <string>
#include <string_view>

namespace platform {

std::string lowercaseString(std::string_view text);
std::string uppercaseString(std::string_view text);
// The first character of every word in title case, the rest in lower case; words are the runs
// of characters between white space and newlines ("(hello" stays "(hello").
std::string capitalizedString(std::string_view text);

std::string lowercaseString(std::string_view text, std::string_view localeIdentifier);
std::string uppercaseString(std::string_view text, std::string_view localeIdentifier);
std::string capitalizedString(std::string_view text, std::string_view localeIdentifier);

enum class NSComparisonResult { OrderedAscending = -1, OrderedSame = 0, OrderedDescending = 1 };

// Compares the case-folded texts by UTF-16 code units.
NSComparisonResult caseInsensitiveCompare(std::string_view a, std::string_view b);

}  // namespace platform
