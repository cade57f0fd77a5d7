#pragma once
// A page the SDK can talk to: run a script, call a page function with parameters, or deliver an
// SDK event (the parameters with the SDK's version and device added).

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// Told on the main thread whether the script ran without raising.
using GADScriptCompletion = std::function<void(bool ran)>;

class GADJavascriptEvaluating {
public:
    virtual ~GADJavascriptEvaluating() = default;
    virtual void evaluateScript(const std::string& script, GADScriptCompletion completion = nullptr) = 0;
    virtual void asyncEvaluateFunction(const std::string& name,
                                       const std::optional<platform::Value::Dictionary>& parameters) = 0;
    virtual void dispatchSDKEvent(const std::string& name,
                                  const std::optional<platform::Value::Dictionary>& parameters) = 0;
};
