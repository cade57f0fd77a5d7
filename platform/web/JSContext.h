#pragma once
// A script context on JavaScriptCore, outside any web page: evaluates scripts, reports their
// exceptions with their messages, exposes native functions to scripts and converts values to and
// from Value.
//
// Threading: a context and its values may be used from any thread, one thread at a time (a serial
// queue's blocks move between worker threads); each live context has a virtual machine of its
// own, so two contexts run on two threads at once. The first context of the process is made on
// the main thread (it starts the web engine, which must set the script engine up first). Native
// and host functions run synchronously, inside the evaluation that calls them.
//
// Identity: a script object handed out twice is the same object; JSValue::isEqualToObject tells
// (===), and a JSValue set back into its context is that object, not a copy. A host function that
// keeps a JSValue (a callback to call later) keeps the context alive through it: let it go when
// the callback is no longer needed.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/web/JSException.h"

namespace platform {

class JSValue;

class JSContext : public std::enable_shared_from_this<JSContext> {
public:
    // A native function: receives the call's arguments as values (arguments that cannot be
    // represented arrive as null) and returns the result, or an Error that the script receives as
    // a thrown Error carrying the error's description.
    using NativeFunction = std::function<Result<Value>(const std::vector<Value>& arguments)>;
    // A host function: receives the script's own arguments (functions and objects included, to be
    // kept and called later) and returns a value of this context (nullptr: undefined).
    using HostFunction =
        std::function<std::shared_ptr<JSValue>(JSContext& context, const std::vector<std::shared_ptr<JSValue>>& arguments)>;
    using ExceptionHandler = std::function<void(JSContext& context, const JSException& exception)>;

    static std::shared_ptr<JSContext> make();
    ~JSContext();
    JSContext(const JSContext&) = delete;
    JSContext& operator=(const JSContext&) = delete;

    // Runs `script`; its completion value, or undefined when it threw (the exception is then
    // reported, see below).
    std::shared_ptr<JSValue> evaluateScript(std::string_view script, std::string_view sourceURL = {});

    // The exception of the last evaluation or call that threw, kept until cleared or replaced.
    // With an exception handler set, the handler receives it instead and nothing is kept.
    const std::optional<JSException>& exception() const;
    void clearException();
    void setExceptionHandler(ExceptionHandler handler);

    std::shared_ptr<JSValue> globalObject();
    // context[name] and context[name] = value, on the global object.
    std::shared_ptr<JSValue> objectForKeyedSubscript(std::string_view name);
    void setObject(const Value& value, std::string_view name);
    // A value of another context is copied in by content (see JSValue::toValue).
    void setObject(const std::shared_ptr<JSValue>& value, std::string_view name);
    // Installs a native function under `name` on the global object.
    void setFunction(std::string_view name, NativeFunction function);
    // Installs a host function under `name` on the global object.
    void setHostFunction(std::string_view name, HostFunction function);

private:
    friend class JSValue;
    JSContext();
    // Wraps an engine value (opaque here), taking over its reference.
    std::shared_ptr<JSValue> wrap(void* handle);
    // Runs a host function for the engine: engine arguments in, a new engine value out.
    static void* callHost(void* arguments, void* box);
    // Moves a pending engine exception to exception() or the handler; true when there was one.
    bool takeException();
    // The engine context (opaque here).
    void* engineContext() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
