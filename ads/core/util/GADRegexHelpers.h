#pragma once
// Regular-expression helpers with the platform's expression syntax.

#include <optional>
#include <string>
#include <string_view>

#include "platform/util/RegularExpression.h"

// The compiled expression (no options), or none after reporting "Invalid pattern: %@\n%@".
std::optional<platform::RegularExpression> GADRegularExpression(std::string_view pattern);
// True when the pattern matches exactly once anywhere in the string.
bool GADStringMatchesPatternOnce(std::string_view pattern, std::string_view string);
// The text of the first capture group that took part in the first match, or none.
std::optional<std::string> GADRegexFirstMatchGroups(std::string_view pattern, std::string_view string);
