#pragma once
// Values written as JavaScript source, for handing arguments into a page. Internal.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform::web {

// A JavaScript expression that evaluates to `value` (dates as Date objects, non-finite numbers as
// NaN and Infinity); nullopt for data, which has no faithful script form.
std::optional<std::string> javaScriptLiteral(const Value& value);

}  // namespace platform::web
