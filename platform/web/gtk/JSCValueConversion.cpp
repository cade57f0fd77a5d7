/*
 * Converts values between JavaScriptCore and Value, in both directions, by recursion. Reading a
 * script value starts in valueFromJSC at depth 0; convert() settles the simple kinds, offers an
 * object to the engine's writer, and falls back to convertObject(), which calls convert() for each
 * child one level deeper. The first child that cannot be represented ends the whole conversion
 * with its error, so no partial result comes out. The other direction, jscFromValue, has no error
 * result and hands its caller a reference to release.
 */
#include "platform/web/gtk/JSCValueConversion.h"

#include <cmath>
#include <cstring>

#include "platform/web/WKError.h"
#include "platform/web/gtk/ScriptValueWriter.h"

namespace platform::web {
namespace {

// Frees a GLib string list on whichever return path is taken, the early error returns in the
// middle of a loop included. A null list is fine for g_strfreev.
struct GFreeList {
    gchar** list;
    ~GFreeList() { g_strfreev(list); }
};

// Owns one reference to a JavaScriptCore value and gives it up at the end of the scope. Don't copy
// one: both copies would release the same reference.
struct Ref {
    JSCValue* v;
    ~Ref() {
        if (v) g_object_unref(v);
    }
};

Error unsupported(const char* what) {
    return makeWKError(WKErrorCode::JavaScriptResultTypeIsUnsupported,
                       std::string("JavaScript execution returned a result of an unsupported type (") +
                           what + ")");
}

// As bytes, so that a string with a NUL in it is not cut there.
Value stringValue(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    // Without bytes the result is the empty string; otherwise the length comes from size, not from
    // a terminating NUL.
    const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    Value out(std::string(data ? data : "", data ? size : 0));
    if (bytes) g_bytes_unref(bytes);
    return out;
}

// getTime() gives milliseconds and Value keeps seconds, so 1500 becomes 1.5. An invalid Date
// answers NaN, which has no point in time and becomes null.
Value dateValue(JSCValue* value) {
    Ref ms{jsc_value_object_invoke_method(value, "getTime", G_TYPE_NONE)};
    double t = jsc_value_to_double(ms.v);
    if (!std::isfinite(t)) return Value();
    return Value::date(t / 1000.0);
}

// Declared ahead because convert() and convertObject() call each other.
Result<Value> convertObject(JSCValue* value, int depth);

// The cheap kinds first, each a single question to the engine; then objects, which the engine
// writes in one call unless it gives up on them.
Result<Value> convert(JSCValue* value, int depth) {
    // The outermost value has depth 0, so a value at depth 64 is still converted and one at 65 is
    // refused. This is also what ends the walk of an object that contains itself.
    if (depth > kMaxDepth) return unsupported("nested too deeply");
    if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) return Value();
    if (jsc_value_is_string(value)) return stringValue(value);
    if (jsc_value_is_number(value)) return valueOfScriptNumber(jsc_value_to_double(value));
    if (jsc_value_is_boolean(value)) return Value(static_cast<bool>(jsc_value_to_boolean(value)));
    if (!jsc_value_is_object(value)) return unsupported("symbol or big integer");
    // The current depth goes along, since this value may itself be a child reached through
    // convertObject().
    if (auto written = writeInEngine(value, depth)) return std::move(*written);
    return convertObject(value, depth);
}

// What the engine would not write: in a sound context only objects holding something that cannot
// be represented, so the kinds asked here (the date last, with its global lookup) are asked
// rarely.
Result<Value> convertObject(JSCValue* value, int depth) {
    // Functions and binary data are objects to the engine too, so they are refused before the
    // property walk below, which would turn them into dictionaries. A function as an array item
    // therefore fails the whole array, while one as an object's property is left out further down.
    if (jsc_value_is_function(value)) return unsupported("function");
    if (jsc_value_is_typed_array(value) || jsc_value_is_array_buffer(value)) return unsupported("binary data");
    if (jsc_value_is_array(value)) {
        Ref length{jsc_value_object_get_property(value, "length")};
        double n = jsc_value_to_double(length.v);
        // Written as !(n >= 0) so that NaN is refused as well. The upper limit comes before the
        // reserve and the cast: a script can set an array's length to 4294967295 without storing a
        // single item, and space would be reserved for all of them.
        if (!(n >= 0) || n > 1e7) return unsupported("array length");
        Value::Array items;
        items.reserve(static_cast<size_t>(n));
        for (guint i = 0; i < static_cast<guint>(n); ++i) {
            Ref item{jsc_value_object_get_property_at_index(value, i)};
            auto converted = convert(item.v, depth + 1);
            if (!converted) return converted.error();
            items.push_back(std::move(converted.value()));
        }
        return Value(std::move(items));
    }
    // A Date has no enumerable properties of its own, so without this test it would go through the
    // walk below and lose its time.
    if (jsc_value_object_is_instance_of(value, "Date")) return dateValue(value);
    GFreeList names{jsc_value_object_enumerate_properties(value)};
    Value::Dictionary dict;
    // The list is null when the object has no enumerable properties; the result is then an empty
    // dictionary.
    for (gchar** p = names.list; p && *p; ++p) {
        Ref item{jsc_value_object_get_property(value, *p)};
        // Must come before convert(), which would turn undefined into null and refuse a function.
        // For {a: undefined, b: null} the dictionary holds just b.
        if (jsc_value_is_undefined(item.v) || jsc_value_is_function(item.v)) continue;
        auto converted = convert(item.v, depth + 1);
        if (!converted) return converted.error();
        dict.emplace(*p, std::move(converted.value()));
    }
    return Value(std::move(dict));
}

}  // namespace

Value valueOfScriptNumber(double d) {
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) return Value(static_cast<int64_t>(d));
    return Value(d);
}

// A null pointer counts as a null value, not as an error.
Result<Value> valueFromJSC(JSCValue* value) {
    if (!value) return Value();
    return convert(value, 0);
}

JSCValue* jscFromValue(JSCContext* context, const Value& value) {
    switch (value.type()) {
        case Value::Type::Null:
            return jsc_value_new_null(context);
        case Value::Type::Bool:
            return jsc_value_new_boolean(context, value.boolValue());
        case Value::Type::Int:
        case Value::Type::UInt:
        case Value::Type::Float:
        case Value::Type::Double:
            // Script numbers are doubles, so integers beyond 2^53 may be rounded: 9007199254740993
            // arrives as 9007199254740992.
            return jsc_value_new_number(context, value.doubleValue());
        case Value::Type::String:
            return jsc_value_new_string(context, value.asString()->c_str());
        case Value::Type::Data: {
            const auto& bytes = *value.asData();
            JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, bytes.size());
            // The array is created at its full length and filled in place. The copy is skipped for
            // empty data and goes ahead just when the engine reports the same length as the
            // source.
            if (!bytes.empty()) {
                gsize length = 0;
                void* data = jsc_value_typed_array_get_data(array, &length);
                if (data && length == bytes.size()) std::memcpy(data, bytes.data(), length);
            }
            return array;
        }
        case Value::Type::Date: {
            // Date is looked up in the target context, so the new object belongs to that context's
            // own globals. Seconds go back to milliseconds here, the reverse of dateValue().
            Ref constructor{jsc_context_get_value(context, "Date")};
            return jsc_value_constructor_call(constructor.v, G_TYPE_DOUBLE,
                                              value.asDate()->secondsSince1970 * 1000.0, G_TYPE_NONE);
        }
        case Value::Type::Array: {
            JSCValue* array = jsc_value_new_array(context, G_TYPE_NONE);
            guint index = 0;
            for (const auto& item : *value.asArray()) {
                // The array holds on to the item once it is set; the reference made here is
                // dropped at the end of each round.
                Ref converted{jscFromValue(context, item)};
                jsc_value_object_set_property_at_index(array, index++, converted.v);
            }
            return array;
        }
        case Value::Type::Dictionary: {
            JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
            for (const auto& [key, item] : *value.asDictionary()) {
                Ref converted{jscFromValue(context, item)};
                jsc_value_object_set_property(object, key.c_str(), converted.v);
            }
            return object;
        }
    }
    // Each case above returns, so this is reached just by a type that has no case.
    return jsc_value_new_undefined(context);
}

}  // namespace platform::web
