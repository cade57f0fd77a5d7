#pragma once
// A value living in a JSContext. It keeps its context alive.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform {

class JSContext;

class JSValue {
public:
    // A script value made from `value` (dictionaries become objects, arrays arrays, data a
    // Uint8Array, dates Date objects).
    static std::shared_ptr<JSValue> valueWithObject(const Value& value, const std::shared_ptr<JSContext>& context);
    static std::shared_ptr<JSValue> undefinedValue(const std::shared_ptr<JSContext>& context);

    ~JSValue();
    JSValue(const JSValue&) = delete;
    JSValue& operator=(const JSValue&) = delete;

    const std::shared_ptr<JSContext>& context() const;

    bool isUndefined() const;
    bool isNull() const;
    bool isBoolean() const;
    bool isNumber() const;
    bool isString() const;
    bool isObject() const;
    bool isArray() const;
    bool isFunction() const;

    // The value as a Value (see JSCValue conversion: functions and symbols are refused).
    Result<Value> toValue() const;
    // The script's own conversions (String(v), Number(v), Boolean(v)).
    std::string toString() const;
    double toDouble() const;
    bool toBool() const;

    std::shared_ptr<JSValue> valueForProperty(std::string_view name) const;
    void setValue(const Value& value, std::string_view property);
    // Calls the value as a function (this = undefined); undefined when it is not callable or
    // threw (the context reports the exception).
    std::shared_ptr<JSValue> callWithArguments(const std::vector<Value>& arguments);
    // The same with script values of this context as the arguments (objects and functions pass
    // as themselves; a value of another context passes as null).
    std::shared_ptr<JSValue> callWithValues(const std::vector<std::shared_ptr<JSValue>>& arguments);
    // Whether both are the same script value (===).
    bool isEqualToObject(const JSValue& other) const;
    // Calls the method `name` of this object.
    std::shared_ptr<JSValue> invokeMethod(std::string_view name, const std::vector<Value>& arguments);

private:
    friend class JSContext;
    std::shared_ptr<JSValue> callWithEngineArguments(void* arguments);
    // Takes over a reference to an engine value (opaque here) of `context`.
    JSValue(std::shared_ptr<JSContext> context, void* handle);

    std::shared_ptr<JSContext> context_;
    void* handle_;
};

}  // namespace platform
