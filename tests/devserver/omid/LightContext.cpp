/*
 * Runs the service and verification scripts in a script context without a web view, with timers
 * and network requests under the test's control. Calls from a script only queue a timer or a
 * request. Requests go out after evaluate() and after each round of runTimers(), and their
 * callbacks may queue more, which wait for the next such call. The host functions keep a pointer
 * to this object, so it must stay at one address while the context is in use.
 */
#include "LightContext.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "HTTP.h"
#include "OmidTestSupport.h"

namespace omidtest {

using platform::JSContext;
using platform::JSValue;
using platform::Value;

namespace {

std::string fetch(const std::string& path) {
    const auto answer = sdkcoretest::send(serverURL(path));
    EXPECT_EQ(answer.status, 200) << path;
    return answer.body;
}

// Gives null for an argument the script left out, as callbacks are optional.
std::shared_ptr<JSValue> argument(const std::vector<std::shared_ptr<JSValue>>& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : nullptr;
}

}  // namespace

LightContext::LightContext() : context_(JSContext::make()) {
    context_->setExceptionHandler([](JSContext&, const platform::JSException& exception) {
        ADD_FAILURE() << "script exception: " << exception.toString();
    });
    context_->evaluateScript("this.omidNative = {};");
    auto schedule = [this](bool repeating) {
        return [this, repeating](JSContext& context, const std::vector<std::shared_ptr<JSValue>>& arguments) {
            // The delay is not kept, since runTimers() decides when timers fire. Identifiers start
            // at 1.
            if (!arguments.empty()) timers_.push_back({++lastTimerId_, arguments[0], repeating});
            return JSValue::valueWithObject(Value(lastTimerId_), context.shared_from_this());
        };
    };
    // Serves both clearTimeout and clearInterval, because both kinds of timer share one list and
    // one sequence of identifiers.
    auto cancel = [this](JSContext&, const std::vector<std::shared_ptr<JSValue>>& arguments) {
        auto id = argument(arguments, 0);
        if (id && id->isNumber()) {
            const auto number = static_cast<int64_t>(id->toDouble());
            std::erase_if(timers_, [&](const Timer& timer) { return timer.id == number; });
        }
        return std::shared_ptr<JSValue>();
    };
    auto request = [this](bool download) {
        return [this, download](JSContext&, const std::vector<std::shared_ptr<JSValue>>& arguments) {
            if (!arguments.empty())
                requests_.push_back({arguments[0]->toString(), argument(arguments, 1), argument(arguments, 2), download});
            return std::shared_ptr<JSValue>();
        };
    };
    context_->setHostFunction("__setTimeout", schedule(false));
    context_->setHostFunction("__setInterval", schedule(true));
    context_->setHostFunction("__clearTimeout", cancel);
    context_->setHostFunction("__sendUrl", request(false));
    context_->setHostFunction("__download", request(true));
    context_->evaluateScript(
        "omidNative.setTimeout = __setTimeout; omidNative.setInterval = __setInterval;"
        "omidNative.clearTimeout = __clearTimeout; omidNative.clearInterval = __clearTimeout;"
        "omidNative.sendUrl = __sendUrl; omidNative.downloadJavaScriptResource = __download;");
    evaluate(fetch("/fixtures/omid/omid-service.js"));
}

void LightContext::evaluate(const std::string& script) {
    context_->evaluateScript(script);
    sendRequests();
}

// The identifier is set just for the run of the script and deleted afterwards, so scripts injected
// later do not inherit it.
void LightContext::injectVerificationScript(const std::string& injectionId) {
    evaluate("(function() { this.omidVerificationProperties = this.omidVerificationProperties || {};"
             "this.omidVerificationProperties.injectionId = '" + injectionId + "';" +
             fetch("/fixtures/omid/verification.js") + "delete this.omidVerificationProperties.injectionId; }).call(this);");
}

void LightContext::runTimers() {
    // Intervals alone do not keep the loop going, otherwise it would never end.
    while (std::any_of(timers_.begin(), timers_.end(), [](const Timer& timer) { return !timer.repeating; })) {
        // Works on a copy because callbacks can add or clear timers. Those added wait for the next
        // round.
        auto due = timers_;
        std::erase_if(timers_, [](const Timer& timer) { return !timer.repeating; });
        for (auto& timer : due) {
            // A timer cleared by an earlier callback of this round stays quiet.
            const bool live = !timer.repeating || std::any_of(timers_.begin(), timers_.end(),
                                                              [&](const Timer& other) { return other.id == timer.id; });
            if (live) timer.callback->callWithArguments({});
        }
        sendRequests();
    }
}

Value LightContext::json(const std::string& expression) {
    auto text = context_->evaluateScript("JSON.stringify(" + expression + ")");
    // An undefined value has no JSON text and comes back as an empty Value.
    return text && text->isString() ? sdkcoretest::parse(text->toString()) : Value();
}

void LightContext::sendRequests() {
    // Takes the queue out first, so callbacks can add requests during the loop.
    auto due = std::move(requests_);
    requests_.clear();
    for (auto& request : due) {
        const auto answer = sdkcoretest::send(request.url);
        // A ping must succeed, while a download may fail and then calls onFailure.
        if (!request.download) EXPECT_EQ(answer.status, 200) << request.url;
        const bool ok = answer.status == 200;
        const auto& callback = ok ? request.onSuccess : request.onFailure;
        if (!callback || !callback->isFunction()) continue;
        if (request.download && ok) {
            callback->callWithArguments({Value(answer.body)});
        } else {
            callback->callWithArguments({});
        }
    }
}

}  // namespace omidtest
