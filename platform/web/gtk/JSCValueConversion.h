#pragma once
// Conversion between JavaScriptCore values and Value, shared by the web view (script results and
// messages) and JSContext. Internal to the web library.

#include <jsc/jsc.h>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform::web {

// undefined and null give null; booleans, numbers (integral values within 64 bits as integers,
// others as doubles), strings (whole, NUL characters included), arrays, Date objects (as dates) and
// other objects (their enumerable properties, inherited ones too, as a dictionary, without those
// that are undefined or functions). Functions, symbols, typed arrays and structures nested deeper
// than kMaxDepth (cycles included) cannot be represented: an Error of code 5 in WKErrorDomain.
inline constexpr int kMaxDepth = 64;
Result<Value> valueFromJSC(JSCValue* value);

// A script number as a Value: integral values within 64 bits as integers, others as doubles.
Value valueOfScriptNumber(double number);

// A new reference to a value of `context` holding `value` (data as a Uint8Array, dates as Date).
JSCValue* jscFromValue(JSCContext* context, const Value& value);

}  // namespace platform::web
