/*
 * Runs scripts in a JavaScriptCore context and carries values and calls between it and C++. Each
 * context borrows a virtual machine from a process-wide idle list and gives it back when
 * destroyed. Functions set with setFunction() work on converted Values, while those set with
 * setHostFunction() get the context and wrappers of the engine's own values. After an evaluation,
 * a pending engine exception goes to the handler or, without one, is kept for exception(). Every
 * caller of wrap() here passes a reference it owns.
 */
#include "platform/web/JSContext.h"

#include <jsc/jsc.h>

#include <mutex>
#include <webkit2/webkit2.h>

#include "platform/web/JSValue.h"
#include "platform/web/gtk/JSCValueConversion.h"

namespace platform {

struct JSContext::Impl {
    JSCVirtualMachine* machine = nullptr;
    JSCContext* context = nullptr;
    std::optional<JSException> exception;
    ExceptionHandler handler;
};

namespace {

// The engine's getters may give null, from which a std::string must not be built; it becomes empty
// text.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

JSException fromJSC(JSCException* e) {
    JSException out;
    out.name = text(jsc_exception_get_name(e));
    out.message = text(jsc_exception_get_message(e));
    out.sourceURL = text(jsc_exception_get_source_uri(e));
    out.lineNumber = jsc_exception_get_line_number(e);
    out.columnNumber = jsc_exception_get_column_number(e);
    return out;
}

// Keeps the callable on the heap as the engine function's user data; the destroy callback given in
// setFunction() deletes it.
struct NativeFunctionBox {
    JSContext::NativeFunction function;
};

JSCValue* callNative(GPtrArray* args, gpointer userData) {
    auto* box = static_cast<NativeFunctionBox*>(userData);
    JSCContext* context = jsc_context_get_current();
    std::vector<Value> arguments;
    if (args) {
        arguments.reserve(args->len);
        for (guint i = 0; i < args->len; ++i) {
            auto converted = web::valueFromJSC(static_cast<JSCValue*>(g_ptr_array_index(args, i)));
            // An argument that cannot be converted becomes an empty Value rather than being
            // skipped, so the later ones keep their positions.
            arguments.push_back(converted ? std::move(converted.value()) : Value());
        }
    }
    Result<Value> result = box->function(arguments);
    if (!result) {
        // The script sees a failed call as a thrown exception with the error's description; the
        // callback must still return a value.
        jsc_context_throw(context, result.error().localizedDescription().c_str());
        return jsc_value_new_undefined(context);
    }
    return web::jscFromValue(context, result.value());
}

// The context is held weakly because its own global object holds the function: a strong reference
// here would keep the context alive through itself.
struct HostFunctionBox {
    std::weak_ptr<JSContext> context;
    JSContext::HostFunction function;
};

// Virtual machines are kept for the life of the process: making one is costly, and the engine's
// teardown of a machine calls back into code of ours that it was not built with. A machine serves
// one live context at a time, so that contexts used on different threads never share one.
std::mutex machinesMutex;
// Allocated once and never deleted, so a context destroyed during static destruction can still
// return its machine.
std::vector<JSCVirtualMachine*>& idleMachines() {
    static auto* machines = new std::vector<JSCVirtualMachine*>();
    return *machines;
}

// Reuses the machine returned last and makes one only when none is idle. Two contexts alive
// together thus use two machines, and a third made after both are gone takes one of those.
JSCVirtualMachine* takeMachine() {
    std::lock_guard lock(machinesMutex);
    auto& idle = idleMachines();
    if (idle.empty()) return jsc_virtual_machine_new();
    JSCVirtualMachine* machine = idle.back();
    idle.pop_back();
    return machine;
}

void returnMachine(JSCVirtualMachine* machine) {
    std::lock_guard lock(machinesMutex);
    idleMachines().push_back(machine);
}

}  // namespace

void* JSContext::callHost(void* arguments, void* box) {
    auto* host = static_cast<HostFunctionBox*>(box);
    auto* args = static_cast<GPtrArray*>(arguments);
    JSCContext* engine = jsc_context_get_current();
    auto self = host->context.lock();
    if (!self) return jsc_value_new_undefined(engine);
    std::vector<std::shared_ptr<JSValue>> values;
    if (args) {
        values.reserve(args->len);
        // The array owns its elements, so each wrapper gets an added reference of its own.
        for (guint i = 0; i < args->len; ++i) values.push_back(self->wrap(g_object_ref(g_ptr_array_index(args, i))));
    }
    auto result = host->function(*self, values);
    // No result, or one belonging to another context, reaches the script as undefined.
    if (!result || result->context().get() != self.get()) return jsc_value_new_undefined(engine);
    // The engine takes over the returned reference, while the wrapper keeps its own; hence the
    // extra one.
    return g_object_ref(result->handle_);
}

JSContext::JSContext() : impl_(std::make_unique<Impl>()) {
    // The web engine must set the script engine up before anyone else does, or its own pages
    // never load; so it starts with the first context.
    static const bool webEngineFirst = (webkit_web_context_get_default(), true);
    (void)webEngineFirst;
    impl_->machine = takeMachine();
    impl_->context = jsc_context_new_with_virtual_machine(impl_->machine);
}

JSContext::~JSContext() {
    // Released before the machine goes back, since another thread may take the machine as soon as
    // it is in the list.
    g_object_unref(impl_->context);
    returnMachine(impl_->machine);
}

std::shared_ptr<JSContext> JSContext::make() { return std::shared_ptr<JSContext>(new JSContext()); }

void* JSContext::engineContext() const { return impl_->context; }

std::shared_ptr<JSValue> JSContext::wrap(void* handle) {
    return std::shared_ptr<JSValue>(new JSValue(shared_from_this(), handle));
}

// Moves the engine's pending exception out and tells whether there was one. With a handler set,
// nothing is stored for exception().
bool JSContext::takeException() {
    JSCException* e = jsc_context_get_exception(impl_->context);
    if (!e) return false;
    JSException exception = fromJSC(e);
    // The fields are copied before this, as the engine's exception may not outlive it. Clearing
    // comes before the handler runs, so that scripts the handler evaluates do not find the old
    // exception pending.
    jsc_context_clear_exception(impl_->context);
    if (impl_->handler) {
        // The copy lets the handler replace itself through setExceptionHandler() while it is
        // running.
        auto handler = impl_->handler;
        handler(*this, exception);
    } else {
        impl_->exception = std::move(exception);
    }
    return true;
}

std::shared_ptr<JSValue> JSContext::evaluateScript(std::string_view script, std::string_view sourceURL) {
    std::string uri(sourceURL);
    // The script goes with its length, so the view needs no terminating null; the URL does, hence
    // the copy above. Lines are counted from 1.
    JSCValue* result = jsc_context_evaluate_with_source_uri(impl_->context, script.data(),
                                                            static_cast<gssize>(script.size()),
                                                            uri.empty() ? nullptr : uri.c_str(), 1);
    // A script that threw yields undefined, so the caller gets a wrapper either way.
    if (takeException()) {
        if (result) g_object_unref(result);
        result = jsc_value_new_undefined(impl_->context);
    }
    return wrap(result);
}

const std::optional<JSException>& JSContext::exception() const { return impl_->exception; }

// A later successful evaluation does not reset the stored exception, so a caller checking
// exception() after each script must clear it between them.
void JSContext::clearException() { impl_->exception.reset(); }

void JSContext::setExceptionHandler(ExceptionHandler handler) { impl_->handler = std::move(handler); }

std::shared_ptr<JSValue> JSContext::globalObject() {
    return wrap(jsc_context_get_global_object(impl_->context));
}

std::shared_ptr<JSValue> JSContext::objectForKeyedSubscript(std::string_view name) {
    std::string key(name);
    return wrap(jsc_context_get_value(impl_->context, key.c_str()));
}

void JSContext::setObject(const Value& value, std::string_view name) {
    std::string key(name);
    JSCValue* v = web::jscFromValue(impl_->context, value);
    jsc_context_set_value(impl_->context, key.c_str(), v);
    // The global object holds its own reference by now; this drops the one made by the conversion.
    g_object_unref(v);
}

void JSContext::setObject(const std::shared_ptr<JSValue>& value, std::string_view name) {
    // A null pointer stores an empty Value under the name, as does a value from another context
    // whose conversion fails.
    if (!value) return setObject(Value(), name);
    if (value->context().get() != this) {
        // Values cannot cross contexts; their content can.
        auto converted = value->toValue();
        return setObject(converted ? converted.value() : Value(), name);
    }
    std::string key(name);
    jsc_context_set_value(impl_->context, key.c_str(), static_cast<JSCValue*>(value->handle_));
}

void JSContext::setFunction(std::string_view name, NativeFunction function) {
    std::string key(name);
    // Ownership passes to the engine, which runs the destroy callback when the function itself is
    // freed, so the box lasts as long as a script can call it.
    auto* box = new NativeFunctionBox{std::move(function)};
    JSCValue* f = jsc_value_new_function_variadic(
        impl_->context, key.c_str(), G_CALLBACK(callNative), box,
        [](gpointer p) { delete static_cast<NativeFunctionBox*>(p); }, JSC_TYPE_VALUE);
    jsc_context_set_value(impl_->context, key.c_str(), f);
    g_object_unref(f);
}

}  // namespace platform

namespace platform {

void JSContext::setHostFunction(std::string_view name, HostFunction function) {
    std::string key(name);
    auto* box = new HostFunctionBox{weak_from_this(), std::move(function)};
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast; the lambda adapts callHost's untyped pointers to the engine's signature.
    JSCValue* f = jsc_value_new_function_variadic(
        impl_->context, key.c_str(), G_CALLBACK(+[](GPtrArray* args, gpointer data) { return static_cast<JSCValue*>(callHost(args, data)); }),
        box, [](gpointer p) { delete static_cast<HostFunctionBox*>(p); }, JSC_TYPE_VALUE);
    jsc_context_set_value(impl_->context, key.c_str(), f);
    g_object_unref(f);
}

}  // namespace platform
