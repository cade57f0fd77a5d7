#include "platform/web/gtk/ScriptValueWriter.h"

#include "platform/web/gtk/JSCValueConversion.h"
#include "platform/web/gtk/ScriptValueText.h"

namespace platform::web {

namespace {

// Writes ScriptValueText.h's text, walking like convert() in JSCValueConversion.cpp: undefined and
// null as null, numbers, strings, arrays (by index up to their length), dates (by getTime), plain
// objects by their enumerable properties without the undefined and function ones, reading each
// property once. Objects of any other kind (typed arrays, maps, instances of classes), and
// whatever convert() refuses or the text could not carry unchanged, make it give up: undefined.
constexpr const char* kScript = R"JS((function () {
  'use strict';
  const isArray = Array.isArray, prototypeOf = Object.getPrototypeOf, plainPrototype = Object.prototype,
        arrayPrototype = Array.prototype, datePrototype = Date.prototype, finite = Number.isFinite,
        floor = Math.floor, separator = '\x01', giveUp = {};
  // `levels`: how much deeper than `v` nesting may go.
  function write(v, levels) {
    if (levels < 0) throw giveUp;
    switch (typeof v) {
      case 'undefined': return 'n';
      case 'boolean': return v ? 't' : 'f';
      case 'number': if (!finite(v)) throw giveUp; return 'd' + v + ';';
      case 'string': if (v.indexOf(separator) >= 0) throw giveUp; return 's' + v + separator;
      case 'object': break;
      default: throw giveUp;
    }
    if (v === null) return 'n';
    const prototype = prototypeOf(v);
    if (prototype === arrayPrototype && isArray(v)) {
      const n = v.length;
      if (!(n >= 0) || n > 1e7 || n !== floor(n)) throw giveUp;
      let out = '[';
      for (let i = 0; i < n; ++i) out += write(v[i], levels - 1);
      return out + ']';
    }
    if (prototype === datePrototype) return 'D' + (+v.getTime()) + ';';
    if (prototype !== plainPrototype && prototype !== null) throw giveUp;
    let out = '{';
    for (const key in v) {
      const item = v[key];
      if (item === undefined || typeof item === 'function') continue;
      if (key.indexOf(separator) >= 0 || key.indexOf('\0') >= 0) throw giveUp;
      out += key + separator + write(item, levels - 1);
    }
    return out + '}';
  }
  return function (value, levels) {
    try { return write(value, levels); } catch (e) { return undefined; }
  };
})())JS";

// The script as a function of `context`, or null when it cannot be made there.
JSCValue* scriptIn(JSCContext* context) {
    thread_local JSCValue* script = nullptr;  // holds its context
    if (script && jsc_value_get_context(script) == context) return script;
    JSCValue* made = jsc_context_evaluate(context, kScript, -1);
    if (!made || !jsc_value_is_function(made)) {
        if (made) g_object_unref(made);
        return nullptr;
    }
    if (script) g_object_unref(script);
    script = made;
    return script;
}

}  // namespace

std::optional<Value> writeInEngine(JSCValue* object, int depth) {
    JSCValue* script = scriptIn(jsc_value_get_context(object));
    if (!script) return std::nullopt;
    JSCValue* written =
        jsc_value_function_call(script, JSC_TYPE_VALUE, object, G_TYPE_INT, kMaxDepth - depth, G_TYPE_NONE);
    if (!written) return std::nullopt;
    GBytes* bytes = jsc_value_is_string(written) ? jsc_value_to_string_as_bytes(written) : nullptr;
    g_object_unref(written);
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::optional<Value> value = readScriptValueText(std::string_view(text, size));
    g_bytes_unref(bytes);
    return value;
}

}  // namespace platform::web
