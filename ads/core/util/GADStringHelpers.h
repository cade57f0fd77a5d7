#pragma once
// String helpers of the SDK. Lengths count UTF-16 code units, as the platform's strings do.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

bool GADIsValidUTF8(std::string_view text);

// Consecutive pieces of at most `maximumLength` UTF-16 units. A maximum of 0 or less (a server
// setting) would never advance: the whole string is then one piece. A surrogate pair is never
// cut in two. An empty string gives none.
std::vector<std::string> GADSplitStringIntoChunks(const std::string& string, long maximumLength);

// False when either is missing; otherwise whether the string contains the substring.
bool GADStringContainsString(const std::optional<std::string_view>& string,
                             const std::optional<std::string_view>& substring);

// Replaces, in place, every macro "@key@" by the value; a doubled at-sign stands for one literal
// at-sign, so "@@key@@" is left alone. The key is used as it is (keys are plain words).
void GADStringByReplacingMacro(std::string& string, const std::optional<std::string>& key,
                               const std::optional<std::string>& value);
