#pragma once
// A realistic ~20 KB document: an ad server answer with nested configurations, trackers and
// settings, of the shape the SDK parses on every request.

#include "platform/foundation/Value.h"

namespace bench {

platform::Value adResponseDocument();

}  // namespace bench
