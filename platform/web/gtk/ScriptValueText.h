#pragma once
// The text in which the engine-side script of ScriptValueWriter hands a value over, and its
// reader. Internal to the web library.
//
// `n` null, `t` and `f` booleans, `d` NUMBER `;` a number, `D` MILLISECONDS `;` a date (NaN: an
// invalid one, read as null), `s` TEXT U+0001 a string, `[` values `]` an array, `{` (KEY U+0001
// value)... `}` an object. Numbers are written as scripts write them, in their shortest exact
// form, and read as convert() in JSCValueConversion.cpp makes them. Strings and keys hold no
// U+0001; nothing is escaped.

#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform::web {

inline constexpr char kScriptValueTextSeparator = '\x01';

// `text` as a Value; nothing unless it is exactly one well-formed value nested no deeper than
// kMaxDepth.
std::optional<Value> readScriptValueText(std::string_view text);

}  // namespace platform::web
