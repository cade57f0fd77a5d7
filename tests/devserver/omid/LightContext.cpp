#include "LightContext.h"

#include <gtest/gtest.h>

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

}  // namespace

LightContext::LightContext() : context_(JSContext::make()) {
    context_->setExceptionHandler([](JSContext&, const platform::JSException& exception) {
        ADD_FAILURE() << "script exception: " << exception.toString();
    });
    context_->evaluateScript("this.omidNative = {};");
    context_->setHostFunction("__setTimeout", [this](JSContext& context, const std::vector<std::shared_ptr<JSValue>>& arguments) {
        if (!arguments.empty()) timers_.push_back(arguments[0]);
        return JSValue::valueWithObject(Value(static_cast<int64_t>(timers_.size())), context.shared_from_this());
    });
    context_->setHostFunction("__sendUrl", [this](JSContext&, const std::vector<std::shared_ptr<JSValue>>& arguments) {
        if (!arguments.empty()) pings_.push_back({arguments[0]->toString(), arguments.size() > 1 ? arguments[1] : nullptr});
        return std::shared_ptr<JSValue>();
    });
    context_->evaluateScript("omidNative.setTimeout = __setTimeout; omidNative.sendUrl = __sendUrl;");
    evaluate(fetch("/fixtures/omid/omid-service.js"));
}

void LightContext::evaluate(const std::string& script) {
    context_->evaluateScript(script);
    sendPings();
}

void LightContext::injectVerificationScript(const std::string& injectionId) {
    evaluate("(function() { this.omidVerificationProperties = this.omidVerificationProperties || {};"
             "this.omidVerificationProperties.injectionId = '" + injectionId + "';" +
             fetch("/fixtures/omid/verification.js") + "delete this.omidVerificationProperties.injectionId; }).call(this);");
}

void LightContext::runTimers() {
    while (!timers_.empty()) {
        auto due = std::move(timers_);
        timers_.clear();
        for (auto& timer : due) timer->callWithArguments({});
        sendPings();
    }
}

Value LightContext::json(const std::string& expression) {
    auto text = context_->evaluateScript("JSON.stringify(" + expression + ")");
    return text && text->isString() ? sdkcoretest::parse(text->toString()) : Value();
}

void LightContext::sendPings() {
    auto due = std::move(pings_);
    pings_.clear();
    for (auto& ping : due) {
        EXPECT_EQ(sdkcoretest::send(ping.url).status, 200) << ping.url;
        if (ping.onSuccess && ping.onSuccess->isFunction()) ping.onSuccess->callWithArguments({});
    }
}

}  // namespace omidtest
