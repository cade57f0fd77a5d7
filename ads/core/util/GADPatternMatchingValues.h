#pragma once
// The value helpers of the server's pattern-matching rules, also used wherever a component reads a
// value out of a signal or extras dictionary by key path and needs it as text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

// The value at the key path: every key but the last must select a nested dictionary; the value
// under the last key is the answer, of any type. None when absent or for an empty path.
std::optional<platform::Value> GADPatternMatchingEvaluate(const std::vector<std::string>& keyPath,
                                                          const platform::Value::Dictionary& dictionary);

// The value as text: a string as it is, a number as its text, an array as the non-empty texts of
// its elements (at most `maximumLength` UTF-16 units each and `maximumCount` of them, when
// non-zero) joined by `listSeparator`, a dictionary as "key<pairInside>value" entries with
// non-empty sides joined by `pairBetween`; anything else, or nothing kept, is none. Empty
// separators become ",", "=" and "&". With a non-empty `extractionPattern`, the answer is the
// first capture group that took part in the pattern's first match of the text, or none.
std::optional<std::string> GADPatternMatchingValueString(const std::optional<platform::Value>& value,
                                                         std::string_view listSeparator, std::string_view pairInside,
                                                         std::string_view pairBetween,
                                                         std::string_view extractionPattern = {},
                                                         size_t maximumLength = 0, size_t maximumCount = 0);
