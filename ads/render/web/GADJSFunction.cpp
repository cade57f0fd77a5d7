/*
 * Calls one function of a web page and turns the page's answer into a single completion. An answer
 * arrives either as the value of an asynchronous script call or as a "result" notification, which
 * the monitor reposts under a name unique to the call. Both routes, and the timeout, end in
 * completeWithResult, where the first to arrive takes the stored completion and later ones find
 * none. That completion is set and taken on the main thread, and until it is taken it holds a
 * strong reference to its own function.
 */
#include "ads/render/web/GADJSFunction.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "ads/render/actions/GADActionNames.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/web/GADJSContext.h"
#include "platform/util/UUID.h"
#include "platform/web/WKError.h"

namespace {

constexpr int64_t kFailedCode = 3;
constexpr int64_t kTimedOutCode = 2;

// One name per call: the monitor posts under it and make observes it, so an answer wakes just the
// function with that identifier. Both sides must build the name here or answers are lost.
std::string resultNotificationName(const std::string& identifier) {
    return std::string(kGADResultActionName) + "+" + identifier;
}

// The result points into the dictionary, so it must not outlive it. Null means there is no usable
// string under the key; an empty string is returned as it is, and callers test for it separately.
const std::string* stringParameter(const platform::Value::Dictionary& parameters, const char* key) {
    auto entry = parameters.find(key);
    return entry == parameters.end() ? nullptr : entry->second.asString();
}

// The parameters of a "result" action that carries an identifier; reported and null otherwise.
const platform::Value::Dictionary* resultParametersOf(const GADNotification& notification,
                                                      const std::shared_ptr<GADEventContext>& context) {
    auto parameters = notification.userInfo.find(kGADActionParametersKey);
    const platform::Value::Dictionary* values =
        parameters == notification.userInfo.end() ? nullptr : parameters->second.asDictionary();
    // Callers dereference the "id" of the returned dictionary without a check of their own, so
    // nothing may be returned before this test.
    if (values && stringParameter(*values, "id")) return values;
    GADLogErrorEventWithFormat(context, "Received a 'result' action without an identifier. Notification: %@",
                               platform::Value(notification.userInfo).toJSON());
    return nullptr;
}

// A false "success" is a failure whether or not the page says why.
std::optional<platform::Error> failureOfAnswer(const platform::Value::Dictionary& answer) {
    auto success = answer.find("success");
    // An answer with no "success", or with one that is not a number, passes as no failure. For
    // example {"success": 0, "error": "x"} gives code 3 with the text "x", while {"value": 1}
    // gives no error.
    if (success == answer.end() || !success->second.isNumber() || success->second.boolValue()) return std::nullopt;
    const std::string* message = stringParameter(answer, "error");
    if (message && !message->empty()) return GADInternalErrorWithCode(kFailedCode, *message);
    return GADInternalErrorWithCode(kFailedCode);
}

}  // namespace

GADJSFunctionAnswer GADJSFunctionAnswerFromResultParameters(const platform::Value::Dictionary& parameters) {
    const std::string* resultText = stringParameter(parameters, "result");
    // A "result" text takes precedence: "fail_reason" is read just when there is none. An empty
    // "result" still counts as present and goes to the JSON parser.
    if (!resultText) {
        const std::string* reason = stringParameter(parameters, "fail_reason");
        if (reason && !reason->empty()) return {std::nullopt, GADInternalErrorWithCode(kFailedCode, *reason)};
        return {std::nullopt, GADInternalErrorWithCode(kFailedCode)};
    }
    platform::Error parseError;
    std::optional<platform::Value::Dictionary> result = GADJSONDictionaryFromString(*resultText, &parseError);
    if (!result) {
        return {std::nullopt, GADInternalErrorWithCode(kFailedCode, "Failed to deserialize result JSON string: " +
                                                                        parseError.localizedDescription())};
    }
    // Text that parses well can still report a failure of the page, so the dictionary is checked
    // before it is handed on.
    if (std::optional<platform::Error> failure = failureOfAnswer(*result)) return {std::nullopt, failure};
    return {std::move(result), std::nullopt};
}

// The error is looked at first, then the type of the value, then its "success" flag. Exactly one
// of result and error is set in the returned answer.
GADJSFunctionAnswer GADJSFunctionAnswerFromCallResult(const std::string& name,
                                                      const std::optional<platform::Value>& value,
                                                      const std::optional<platform::Error>& error) {
    if (error) {
        std::string message;
        auto entry = error->userInfo().find(platform::kWKJavaScriptExceptionMessageErrorKey);
        if (entry != error->userInfo().end() && entry->second.isString()) message = *entry->second.asString();
        constexpr std::string_view kErrorPrefix = "Error: ";
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test. "Error: no slot" becomes "no slot", while "TypeError: no slot" keeps its whole
        // text.
        if (message.rfind(kErrorPrefix, 0) == 0) message.erase(0, kErrorPrefix.size());
        return {std::nullopt, GADInternalErrorWithCode(kFailedCode, message)};
    }
    // A page function that returns nothing, a number or a string ends up here as null and is
    // reported as an invalid type.
    const platform::Value::Dictionary* dictionary = value ? value->asDictionary() : nullptr;
    if (!dictionary) {
        return {std::nullopt,
                GADInternalErrorWithCode(kFailedCode, "JS function returned an invalid type. Function: " + name)};
    }
    if (std::optional<platform::Error> failure = failureOfAnswer(*dictionary)) return {std::nullopt, failure};
    return {*dictionary, std::nullopt};
}

std::shared_ptr<GADJSFunction> GADJSFunction::make(const std::string& functionName,
                                                   std::shared_ptr<GADJSContext> context,
                                                   const std::shared_ptr<platform::Object>& messageSource) {
    // The monitor has to observe before the page can answer, since it is what reposts a general
    // "result" action under the name observed below.
    GADJSFunctionMonitor::sharedInstance();
    std::shared_ptr<GADJSFunction> function(new GADJSFunction(functionName, std::move(context)));
    // The function owns observers_, so a strong capture would make it own itself, and a function
    // that was never called would never be freed.
    std::weak_ptr<GADJSFunction> weakFunction = function;
    // Delivery on the main queue puts handleResult on the thread that owns completionHandler_. The
    // source filter works because the monitor reposts with the original notification's object.
    function->observers_.addObserverForName(resultNotificationName(function->resultIdentifier_), messageSource,
                                            platform::OperationQueue::mainQueue(),
                                            [weakFunction](const GADNotification& notification) {
                                                if (auto self = weakFunction.lock()) self->handleResult(notification);
                                            });
    return function;
}

// A fresh identifier for each object keeps apart several calls of the same page function that are
// pending together.
GADJSFunction::GADJSFunction(std::string functionName, std::shared_ptr<GADJSContext> context)
    : functionName_(std::move(functionName)),
      context_(std::move(context)),
      resultIdentifier_(platform::UUID().UUIDString()) {}

bool GADJSFunction::markCalled() {
    // The exchange is atomic, so of two threads calling at once just one sees false and goes on.
    // The flag is never reset, and the completion of a refused call is not run.
    if (!functionCalled_.exchange(true)) return true;
    GADLogErrorEventWithFormat(context_->context(), "GADJSFunction does not support multiple calls.");
    return false;
}

void GADJSFunction::storeCompletion(Completion completion) {
    // The wrapper keeps the function alive until it has answered.
    auto self = shared_from_this();
    // The body does not use self; the capture is there for lifetime alone. The resulting cycle
    // ends when completeWithResult moves the handler out, at the latest when the timer fires.
    completionHandler_ = [self, completion = std::move(completion)](std::optional<platform::Value::Dictionary> result,
                                                                    std::optional<platform::Error> error) {
        completion(std::move(result), std::move(error));
    };
    startTimeoutTimerWithFunctionName(functionName_);
}

void GADJSFunction::callWithArguments(std::optional<platform::Value> arguments, Completion completion) {
    if (!markCalled()) return;
    platform::Value::Dictionary call;
    if (arguments) call["args"] = std::move(*arguments);
    arguments.reset();
    auto self = shared_from_this();
    // Read before the completion is moved away below; afterwards the moved-from function object
    // could no longer tell.
    const bool answers = static_cast<bool>(completion);
    if (answers) {
        call["id"] = platform::Value(resultIdentifier_);
        // The main queue runs blocks in the order they were added, so the completion is stored
        // before the failure block or the script block below can run. Queuing it later could let
        // an answer arrive with no handler set.
        platform::DispatchQueue::main()->async(
            [self, completion = std::move(completion)]() mutable { self->storeCompletion(std::move(completion)); });
    }
    platform::Error error;
    std::optional<std::string> json = GADJSONStringFromObject(platform::Value(std::move(call)), &error);
    if (!json) {
        if (answers) {
            platform::DispatchQueue::main()->async([self, error] { self->completeWithResult(std::nullopt, error); });
        }
        return;
    }
    // Built in place: the argument may be a creative of megabytes.
    constexpr std::string_view kOpening = "setTimeout(function(){";
    constexpr std::string_view kClosing = ");}, 1);";
    std::string script;
    script.reserve(kOpening.size() + functionName_.size() + 1 + json->size() + kClosing.size());
    // For a function f the text is setTimeout(function(){f({"args":...,"id":...});}, 1); and the
    // evaluation returns before f runs. No return value can come back that way, which is why the
    // page needs the "id" to answer.
    script.append(kOpening).append(functionName_).append("(").append(*json).append(kClosing);
    json.reset();
    platform::DispatchQueue::main()->async(
        [self, script = std::move(script)]() mutable { self->context_->evaluateScript(std::move(script)); });
}

// Calls the name passed in, not functionName_, and gets the answer as the value of the script
// call, so no identifier is sent.
void GADJSFunction::callFunctionWithName(const std::string& name, platform::Value argument, Completion completion) {
    if (!markCalled()) return;
    auto self = shared_from_this();
    GADRunOnMainThread([self, name, argument = std::move(argument), completion]() mutable {
        if (completion) {
            self->completionHandler_ = [self, completion](std::optional<platform::Value::Dictionary> result,
                                                          std::optional<platform::Error> error) {
                completion(std::move(result), std::move(error));
            };
            self->startTimeoutTimerWithFunctionName(name);
        }
        std::shared_ptr<GADWebViewController> controller = self->context_->webViewController();
        // With no controller nothing is called, and a stored completion is then answered by the
        // timer with code 2.
        if (!controller) return;
        std::weak_ptr<GADJSFunction> weakSelf = self;
        // The text is a function body, such as "return f(x);", and the argument is bound to x
        // instead of being written into the script. The page world is needed to see functions the
        // page itself defined.
        controller->webView()->callAsyncJavaScript(
            "return " + name + "(x);", {{"x", std::move(argument)}}, nullptr, platform::WKContentWorld::pageWorld(),
            [weakSelf, name](platform::Result<platform::Value> value) {
                // The weak reference suffices: while an answer is awaited the stored completion
                // keeps the function alive, and after a timeout a late value is dropped.
                auto function = weakSelf.lock();
                if (!function) return;
                GADJSFunctionAnswer answer =
                    value ? GADJSFunctionAnswerFromCallResult(name, value.value(), std::nullopt)
                          : GADJSFunctionAnswerFromCallResult(name, std::nullopt, value.error());
                function->completeWithResult(std::move(answer.result), std::move(answer.error));
            });
    });
}

void GADJSFunction::startTimeoutTimerWithFunctionName(const std::string& name) {
    std::weak_ptr<GADJSFunction> weakSelf = weak_from_this();
    const double seconds = GADSettings::sharedInstance()->doubleForKey("jsti");
    // The timer is not cancelled when an answer comes. It then finds the function gone or its
    // handler empty and does nothing.
    GADDispatchAfter(GADDispatchTimeFromInterval(seconds), platform::DispatchQueue::main(), [weakSelf, name] {
        if (auto self = weakSelf.lock()) {
            self->completeWithResult(std::nullopt,
                                     GADInternalErrorWithCode(kTimedOutCode, "The JS function timed out. Function " + name));
        }
    });
}

void GADJSFunction::completeWithResult(std::optional<platform::Value::Dictionary> result,
                                       std::optional<platform::Error> error) {
    if (!completionHandler_) return;
    // The handler is emptied before it runs, so a second answer arriving from inside the
    // completion is ignored. The local copy keeps the function alive until the call returns.
    Completion completion = std::move(completionHandler_);
    completionHandler_ = nullptr;
    completion(error ? std::nullopt : std::move(result), std::move(error));
}

void GADJSFunction::handleResult(const GADNotification& notification) {
    const platform::Value::Dictionary* values = resultParametersOf(notification, context_->context());
    if (!values || *stringParameter(*values, "id") != resultIdentifier_) return;
    GADJSFunctionAnswer answer = GADJSFunctionAnswerFromResultParameters(*values);
    completeWithResult(std::move(answer.result), std::move(answer.error));
}

GADJSFunctionMonitor& GADJSFunctionMonitor::sharedInstance() {
    // Never destroyed, so the this pointer captured by its observer stays valid for the life of
    // the process.
    static GADJSFunctionMonitor* monitor = new GADJSFunctionMonitor();
    return *monitor;
}

GADJSFunctionMonitor::GADJSFunctionMonitor() {
    observers_.addObserverForName(kGADResultActionName, GADObserverCollection::allObjects(), nullptr,
                                  [this](const GADNotification& notification) { handleResult(notification); });
}

void GADJSFunctionMonitor::handleResult(const GADNotification& notification) {
    const platform::Value::Dictionary* values =
        resultParametersOf(notification, GADEventContextForObject(notification.object));
    if (!values) return;
    // Passed on with the same user info, not a copy: it holds the page's answer twice (URL and result).
    GADPostNotification(resultNotificationName(*stringParameter(*values, "id")), notification.object,
                        notification.userInfo);
}
