#pragma once
// What the host functions of a script context need from its executor: running callbacks and
// scripts on the context's own queue.

#include <memory>
#include <optional>
#include <string>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

namespace platform {
class JSValue;
}

class GADOMIDJSInvoker {
public:
    virtual ~GADOMIDJSInvoker() = default;
    // A string callback is run as script; undefined and null do nothing; anything else is called
    // with no arguments.
    virtual void invokeCallback(const std::shared_ptr<platform::JSValue>& callback) = 0;
    // Calls the callback with the argument as its only argument (none when not given).
    virtual void invokeCallback(const std::shared_ptr<platform::JSValue>& callback,
                                const std::optional<platform::Value>& argument) = 0;
    // Evaluates the text unless it is empty.
    virtual void invokeScript(const std::string& script) = 0;
    virtual void assertOnJavaScriptQueue() const = 0;
    virtual const std::shared_ptr<platform::DispatchQueue>& dispatchQueue() const = 0;
};
