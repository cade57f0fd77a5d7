#pragma once
// Converts an object or array in one call into the engine: a script walks it there the way
// valueFromJSC does and writes it as text (ScriptValueText.h), which is read back into a Value.
// Asking the engine for each property and its kind instead costs about a dozen calls per object.
// Internal to the web library.
//
// The script gives up (and the caller walks the value itself, which also yields the errors) on
// anything it could not write exactly: functions outside objects, symbols, big integers, objects
// other than plain objects, arrays and dates, non-finite numbers, strings with the text's
// separator (U+0001) and keys with a NUL character, nesting deeper than kMaxDepth. Text that the
// reader refuses (a string with a lone surrogate ends the engine's UTF-8 early) goes back to the
// walk as well.

#include <jsc/jsc.h>

#include <optional>

#include "platform/foundation/Value.h"

namespace platform::web {

// `object` as a Value, taken to be nested `depth` levels deep; nothing when the script gave up.
// The script is made once per context in which this thread converts (the last such context is
// kept alive for it), so the engine compiles it once and can optimise it.
std::optional<Value> writeInEngine(JSCValue* object, int depth);

}  // namespace platform::web
