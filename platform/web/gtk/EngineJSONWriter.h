#pragma once
// Converts an object or array in one call into the engine: a script walks it there the way
// valueFromJSC does and writes it as JSON text, which Value's JSON reader reads back. Asking
// the engine for each property and its kind instead costs about a dozen calls per object.
// Internal to the web library.
//
// The script gives up (and the caller walks the value itself, which also yields the errors) on
// anything it could not write exactly: functions outside objects, symbols, big integers, binary
// data, non-finite numbers, keys with a NUL character, nesting deeper than kMaxDepth; text that
// the reader refuses (a string with a lone surrogate) goes back to the walk as well. Dates travel
// as strings that start with U+FDD0, a noncharacter; the script gives up on a plain string that
// starts with it.

#include <jsc/jsc.h>

#include <optional>

#include "platform/foundation/Value.h"

namespace platform::web {

// `object` as a Value, taken to be nested `depth` levels deep; nothing when the script gave up.
// The script is made once per context in which this thread converts (the last such context is
// kept alive for it), so the engine compiles it once and can optimise it.
std::optional<Value> writeInEngine(JSCValue* object, int depth);

}  // namespace platform::web
