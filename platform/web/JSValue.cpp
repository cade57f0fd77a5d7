/*
 * Wraps one JavaScriptCore value in C++: converts it, reads and sets its properties, calls it and
 * compares it. Arguments given as Values become engine values first, and results go back through
 * the context's wrap, which takes over their reference. Operations that can run script, such as
 * conversions, property access and calls, are followed by takeException, so that a thrown
 * exception reaches the context instead of staying pending in the engine. Property and call
 * operations on a value of the wrong kind do nothing or give undefined.
 */
#include "platform/web/JSValue.h"

#include <jsc/jsc.h>

#include "platform/web/JSContext.h"
#include "platform/web/gtk/JSCValueConversion.h"

namespace platform {

namespace {

JSCValue* jsc(void* handle) { return static_cast<JSCValue*>(handle); }

// Arguments as a GPtrArray of new references, freed with the array.
GPtrArray* argumentArray(JSCContext* context, const std::vector<Value>& arguments) {
    // The free function makes the array the owner of its elements, so one unref of the array
    // releases the arguments too.
    GPtrArray* array = g_ptr_array_new_with_free_func(g_object_unref);
    for (const auto& a : arguments) g_ptr_array_add(array, web::jscFromValue(context, a));
    return array;
}

}  // namespace

JSValue::JSValue(std::shared_ptr<JSContext> context, void* handle)
    : context_(std::move(context)), handle_(handle) {}

// The body runs before the members are destroyed, so the engine value is released while context_
// still holds the context.
JSValue::~JSValue() {
    if (handle_) g_object_unref(jsc(handle_));
}

std::shared_ptr<JSValue> JSValue::valueWithObject(const Value& value, const std::shared_ptr<JSContext>& context) {
    auto* engine = static_cast<JSCContext*>(context->engineContext());
    return context->wrap(web::jscFromValue(engine, value));
}

std::shared_ptr<JSValue> JSValue::undefinedValue(const std::shared_ptr<JSContext>& context) {
    return context->wrap(jsc_value_new_undefined(static_cast<JSCContext*>(context->engineContext())));
}

const std::shared_ptr<JSContext>& JSValue::context() const { return context_; }

bool JSValue::isUndefined() const { return jsc_value_is_undefined(jsc(handle_)); }
bool JSValue::isNull() const { return jsc_value_is_null(jsc(handle_)); }
bool JSValue::isBoolean() const { return jsc_value_is_boolean(jsc(handle_)); }
bool JSValue::isNumber() const { return jsc_value_is_number(jsc(handle_)); }
bool JSValue::isString() const { return jsc_value_is_string(jsc(handle_)); }
bool JSValue::isObject() const { return jsc_value_is_object(jsc(handle_)); }
bool JSValue::isArray() const { return jsc_value_is_array(jsc(handle_)); }
bool JSValue::isFunction() const { return jsc_value_is_function(jsc(handle_)); }

Result<Value> JSValue::toValue() const { return web::valueFromJSC(jsc(handle_)); }

std::string JSValue::toString() const {
    // An object's own toString can run here and throw, hence takeException. The engine may then
    // give null, which becomes an empty string; g_free accepts null as well.
    gchar* s = jsc_value_to_string(jsc(handle_));
    context_->takeException();
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

double JSValue::toDouble() const {
    // Converting an object can call its valueOf, which may throw.
    double d = jsc_value_to_double(jsc(handle_));
    context_->takeException();
    return d;
}

bool JSValue::toBool() const { return jsc_value_to_boolean(jsc(handle_)); }

std::shared_ptr<JSValue> JSValue::valueForProperty(std::string_view name) const {
    // A string_view need not end in a zero byte, which the engine's C call requires, so the name
    // is copied.
    std::string key(name);
    if (!isObject()) return undefinedValue(context_);
    JSCValue* v = jsc_value_object_get_property(jsc(handle_), key.c_str());
    context_->takeException();
    // wrap takes over the reference, so a missing result is replaced by a new undefined value
    // rather than passed on as null.
    return context_->wrap(v ? v : jsc_value_new_undefined(jsc_value_get_context(jsc(handle_))));
}

void JSValue::setValue(const Value& value, std::string_view property) {
    if (!isObject()) return;
    std::string key(property);
    JSCValue* v = web::jscFromValue(jsc_value_get_context(jsc(handle_)), value);
    jsc_value_object_set_property(jsc(handle_), key.c_str(), v);
    // Setting the property does not take over this reference, so it is dropped here. A setter may
    // have thrown, which the next line picks up.
    g_object_unref(v);
    context_->takeException();
}

std::shared_ptr<JSValue> JSValue::callWithArguments(const std::vector<Value>& arguments) {
    // Checked before the array is built, because callWithEngineArguments is what frees it.
    if (!isFunction()) return undefinedValue(context_);
    return callWithEngineArguments(argumentArray(jsc_value_get_context(jsc(handle_)), arguments));
}

std::shared_ptr<JSValue> JSValue::callWithValues(const std::vector<std::shared_ptr<JSValue>>& arguments) {
    if (!isFunction()) return undefinedValue(context_);
    JSCContext* engine = jsc_value_get_context(jsc(handle_));
    GPtrArray* array = g_ptr_array_new_with_free_func(g_object_unref);
    for (const auto& a : arguments) {
        // The array unrefs its elements, so a passed value needs an extra reference of its own. A
        // null pointer or a value of another context becomes a script null and keeps its place:
        // (x, foreign, y) is called as (x, null, y).
        g_ptr_array_add(array, a && a->context_ == context_ ? g_object_ref(jsc(a->handle_)) : jsc_value_new_null(engine));
    }
    return callWithEngineArguments(array);
}

// Calls this function with `arguments` (a GPtrArray of engine values, freed here).
std::shared_ptr<JSValue> JSValue::callWithEngineArguments(void* arguments) {
    auto* args = static_cast<GPtrArray*>(arguments);
    JSCValue* result = jsc_value_function_callv(jsc(handle_), args->len, reinterpret_cast<JSCValue**>(args->pdata));
    g_ptr_array_unref(args);
    // takeException stands first so that it runs even when there is no result. After an exception
    // the result is dropped and undefined is returned in its place.
    if (context_->takeException() || !result) {
        if (result) g_object_unref(result);
        result = jsc_value_new_undefined(jsc_value_get_context(jsc(handle_)));
    }
    return context_->wrap(result);
}

bool JSValue::isEqualToObject(const JSValue& other) const {
    if (handle_ == other.handle_) return true;
    // Values of different contexts are unequal without asking the engine, since a script function
    // can only compare values of its own context.
    if (other.context_ != context_) return false;
    // The engine hands out one wrapper per object, but primitives get new ones: the script decides.
    JSCContext* engine = jsc_value_get_context(jsc(handle_));
    // The arrow function is evaluated anew for each comparison and released below. With it, two
    // separate wrappers of the number 3 compare equal although their handles differ.
    JSCValue* same = jsc_context_evaluate(engine, "(a, b) => a === b", -1);
    JSCValue* result = jsc_value_function_call(same, JSC_TYPE_VALUE, jsc(handle_), JSC_TYPE_VALUE, jsc(other.handle_),
                                               G_TYPE_NONE);
    const bool equal = result && jsc_value_to_boolean(result);
    if (result) g_object_unref(result);
    g_object_unref(same);
    return equal;
}

std::shared_ptr<JSValue> JSValue::invokeMethod(std::string_view name, const std::vector<Value>& arguments) {
    JSCContext* engine = jsc_value_get_context(jsc(handle_));
    if (!isObject()) return undefinedValue(context_);
    std::string key(name);
    GPtrArray* args = argumentArray(engine, arguments);
    // Invoked on the object, so the method sees it as this, unlike callWithArguments. A missing
    // method raises an exception, which ends in undefined below.
    JSCValue* result = jsc_value_object_invoke_methodv(jsc(handle_), key.c_str(), args->len,
                                                       reinterpret_cast<JSCValue**>(args->pdata));
    g_ptr_array_unref(args);
    if (context_->takeException() || !result) {
        if (result) g_object_unref(result);
        result = jsc_value_new_undefined(engine);
    }
    return context_->wrap(result);
}

}  // namespace platform
