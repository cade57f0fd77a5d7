#pragma once
// Test failures show values as JSON-like text rather than bytes.

#include <ostream>

#include "platform/foundation/Value.h"

namespace platform {
inline void PrintTo(const Value& value, std::ostream* os) { *os << value.description(); }
}  // namespace platform
