#include "platform/web/gtk/EngineJSONWriter.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/foundation/Error.h"

#include "platform/web/gtk/JSCValueConversion.h"

namespace platform::web {

namespace {

// Marks a date: U+FDD0, a noncharacter that the script gives up on at the start of a string.
constexpr std::string_view kDateMark = "\xEF\xB7\x90";

// Walks like convert() in JSCValueConversion.cpp: undefined and null as null, numbers, strings,
// arrays (by index up to their length), dates (by getTime), plain objects by their enumerable
// properties without the undefined and function ones, reading each property once. Objects of any
// other kind (typed arrays, maps, instances of classes), and whatever convert() refuses or JSON
// text could not carry unchanged, make it give up: undefined.
constexpr const char* kScript = R"JS((function () {
  'use strict';
  const isArray = Array.isArray, prototypeOf = Object.getPrototypeOf, plainPrototype = Object.prototype,
        arrayPrototype = Array.prototype, datePrototype = Date.prototype, quote = JSON.stringify,
        finite = Number.isFinite, floor = Math.floor, giveUp = {};
  // `levels`: how much deeper than `v` nesting may go.
  function write(v, levels) {
    if (levels < 0) throw giveUp;
    switch (typeof v) {
      case 'undefined': return 'null';
      case 'boolean': return v ? 'true' : 'false';
      case 'number': if (!finite(v)) throw giveUp; return '' + v;
      case 'string': if (v.charCodeAt(0) === 0xFDD0) throw giveUp; return quote(v);
      case 'object': break;
      default: throw giveUp;
    }
    if (v === null) return 'null';
    const prototype = prototypeOf(v);
    if (prototype === arrayPrototype && isArray(v)) {
      const n = v.length;
      if (!(n >= 0) || n > 1e7 || n !== floor(n)) throw giveUp;
      let out = '[';
      for (let i = 0; i < n; ++i) out += (i ? ',' : '') + write(v[i], levels - 1);
      return out + ']';
    }
    if (prototype === datePrototype) return quote('\uFDD0' + (+v.getTime()));
    if (prototype !== plainPrototype && prototype !== null) throw giveUp;
    let out = '{', first = true;
    for (const key in v) {
      const item = v[key];
      if (item === undefined || typeof item === 'function') continue;
      if (key.indexOf('\0') >= 0) throw giveUp;
      out += (first ? '' : ',') + quote(key) + ':' + write(item, levels - 1);
      first = false;
    }
    return out + '}';
  }
  return function (value, levels) {
    try { return write(value, levels); } catch (e) { return undefined; }
  };
})())JS";

// The text read back: the script wrote each number in its shortest exact form, so through a
// double it is the script's number again, of the kind convert() gives it; marked strings are dates.
void restoreKinds(Value& value) {
    switch (value.type()) {
        case Value::Type::Int:
        case Value::Type::UInt:
        case Value::Type::Double:
            value = valueOfScriptNumber(value.doubleValue());
            break;
        case Value::Type::String:
            if (value.asString()->compare(0, kDateMark.size(), kDateMark) == 0) {
                double milliseconds = std::strtod(value.asString()->c_str() + kDateMark.size(), nullptr);
                value = std::isfinite(milliseconds) ? Value::date(milliseconds / 1000.0) : Value();
            }
            break;
        case Value::Type::Array:
            for (Value& item : *value.asArray()) restoreKinds(item);
            break;
        case Value::Type::Dictionary:
            for (auto& [key, item] : *value.asDictionary()) restoreKinds(item);
            break;
        default:
            break;
    }
}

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
    gsize size = 0;
    GBytes* bytes = jsc_value_is_string(written) ? jsc_value_to_string_as_bytes(written) : nullptr;
    g_object_unref(written);
    if (!bytes) return std::nullopt;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    Result<Value> read = Value::fromJSON(std::string_view(text, size));
    g_bytes_unref(bytes);
    if (!read) return std::nullopt;
    Value value = std::move(read.value());
    restoreKinds(value);
    return value;
}

}  // namespace platform::web
