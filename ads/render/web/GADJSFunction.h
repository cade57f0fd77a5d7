#pragma once
// One call of a named page function in a script context. The answer comes back either as the
// value of an asynchronous script call (callFunctionWithName) or as a "result" action of the
// page carrying the call's identifier (callWithArguments).
//
// Contract:
//  - A function is called once; a second call is refused and logged.
//  - The completion runs exactly once, on the main thread: with a result, with an error of the
//    internal domain (3: the page failed or answered nonsense, 2: no answer within the setting
//    jsti, in seconds on the installed clock), and never again after that.
//  - An answer whose "success" is false is a failure (code 3), with its "error" text when it has
//    one, else "JavaScript function completed but failed.".
//  - A called function stays alive until it has completed, kept by its own stored completion.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class GADJSContext;

class GADJSFunction : public std::enable_shared_from_this<GADJSFunction> {
public:
    using Completion =
        std::function<void(std::optional<platform::Value::Dictionary> result, std::optional<platform::Error> error)>;

    static std::shared_ptr<GADJSFunction> make(const std::string& functionName, std::shared_ptr<GADJSContext> context,
                                               const std::shared_ptr<platform::Object>& messageSource);

    void callWithArguments(std::optional<platform::Value> arguments, Completion completion);
    void callFunctionWithName(const std::string& name, platform::Value argument, Completion completion);

    const std::string& functionName() const { return functionName_; }
    const std::string& resultIdentifier() const { return resultIdentifier_; }

private:
    GADJSFunction(std::string functionName, std::shared_ptr<GADJSContext> context);
    bool markCalled();
    void storeCompletion(Completion completion);
    void startTimeoutTimerWithFunctionName(const std::string& name);
    void completeWithResult(std::optional<platform::Value::Dictionary> result, std::optional<platform::Error> error);
    void handleResult(const GADNotification& notification);

    std::string functionName_;
    std::shared_ptr<GADJSContext> context_;
    GADObserverCollection observers_;
    std::string resultIdentifier_;
    Completion completionHandler_;  // main thread
    std::atomic<bool> functionCalled_{false};
};

// Routes every "result" action to the function it answers, by its identifier.
class GADJSFunctionMonitor {
public:
    static GADJSFunctionMonitor& sharedInstance();
    void handleResult(const GADNotification& notification);

private:
    GADJSFunctionMonitor();
    GADObserverCollection observers_;
};

// What an answer of the page means: its result, or an error of code 3.
struct GADJSFunctionAnswer {
    std::optional<platform::Value::Dictionary> result;
    std::optional<platform::Error> error;
};
// A "result" action's parameters ("result" JSON text or "fail_reason").
GADJSFunctionAnswer GADJSFunctionAnswerFromResultParameters(const platform::Value::Dictionary& parameters);
// The value of an asynchronous call of `name`, or its error.
GADJSFunctionAnswer GADJSFunctionAnswerFromCallResult(const std::string& name,
                                                      const std::optional<platform::Value>& value,
                                                      const std::optional<platform::Error>& error);
