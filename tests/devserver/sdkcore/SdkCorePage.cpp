/*
 * Drives a page in a real web view and turns its asynchronous answers into return values a test
 * can check. Script goes in through evaluate or callNamed, which return the script's own result,
 * or through callPlain, whose answer comes back later as a URL posted to the message handler. The
 * wait functions read the handler's growing message list again and again, and callPlainAndWait
 * joins a plain call to its answer by id. The list is not emptied here, so a wait can also be met
 * by a message that came before it began.
 */
#include "SdkCorePage.h"

#include <gtest/gtest.h>

#include "devserver/adserver/AdRequestDecoder.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/util/Geometry.h"
#include "platform/web/WKUserContentController.h"
#include "platform/web/WKWebViewConfiguration.h"

namespace sdkcoretest {

using platform::Value;

// A URL without '?' gives an empty map and no failure. Text that does not parse fails the running
// test but still returns an empty map, so the caller carries on.
std::map<std::string, std::string> queryItems(const std::string& url) {
    const size_t question = url.find('?');
    if (question == std::string::npos) return {};
    auto items = devserver::adserver::parseFormItems(std::string_view(url).substr(question + 1));
    EXPECT_TRUE(items.ok()) << url;
    return items ? *items : std::map<std::string, std::string>{};
}

// The message handler goes into the configuration before the view is made, and the delegate is set
// before the load starts, so that early posts and navigation events are not missed. Waiting for
// "fail" as well as "finish" ends the wait as soon as a load breaks; the function check after it
// then reports the unusable page.
SdkCorePage::SdkCorePage(const std::string& pageURL) {
    platform::WKWebViewConfiguration configuration;
    configuration.userContentController()->addScriptMessageHandler(handler_, "gadRARUHandler");
    webView_ = platform::WKWebView::make(platform::CGRectMake(0, 0, 320, 480), configuration);
    webView_->setNavigationDelegate(delegate_);
    webView_->loadRequest(platform::URLRequest(*platform::URL::fromString(pageURL)));
    EXPECT_TRUE(webtest::waitFor([&] { return delegate_->has("finish") || delegate_->has("fail"); })) << pageURL;
    auto ready = evaluate("typeof VIRA_getSignals === 'function' && typeof zivire.vira.request.getSignals === 'function'");
    EXPECT_TRUE(ready.ok() && ready->boolValue()) << "the page did not define its functions";
}

bool SdkCorePage::waitForEvent(const std::string& prefix) {
    return webtest::waitFor([&] { return delegate_->has(prefix); });
}

platform::Result<Value> SdkCorePage::evaluate(const std::string& script) { return webtest::evaluate(*webView_, script); }

platform::Result<Value> SdkCorePage::callNamed(const std::string& globalName, const Value& argument) {
    return webtest::callAsync(*webView_, "return " + globalName + "(x);", {{"x", argument}});
}

// The script schedules the call and evaluates to true straight away, so a good result here means
// only that the timer was set. Errors inside the called function do not show up in it. The JSON
// text is pasted in as the argument's object literal.
void SdkCorePage::callPlain(const std::string& dottedName, const Value& argument, const std::string& id) {
    const Value call = Value::dictionary({{"args", argument}, {"id", Value(id)}});
    auto done = evaluate("setTimeout(function(){" + dottedName + "(" + call.toJSON() + ");}, 1); true");
    EXPECT_TRUE(done.ok()) << dottedName;
}

std::vector<std::string> SdkCorePage::actions() const {
    std::vector<std::string> out;
    for (const auto& message : handler_->messages) {
        if (message.body().isString()) out.push_back(*message.body().asString());
    }
    return out;
}

// Scans from the oldest message each time, so the earliest match is returned, even one posted
// before this call.
std::optional<std::string> SdkCorePage::waitForAction(const std::string& prefix) {
    std::optional<std::string> found;
    webtest::waitFor([&] {
        for (const auto& url : actions()) {
            if (url.rfind(prefix, 0) == 0) {
                found = url;
                return true;
            }
        }
        return false;
    });
    return found;
}

// The first result with this id wins, so use a fresh id for each call on the same page; a reused
// one would return the earlier answer.
std::optional<std::map<std::string, std::string>> SdkCorePage::waitForResult(const std::string& id) {
    std::optional<std::map<std::string, std::string>> result;
    webtest::waitFor([&] {
        for (const auto& url : actions()) {
            if (url.rfind("raru://sdkcore/result?", 0) != 0) continue;
            auto items = queryItems(url);
            if (items["id"] == id) {
                result = std::move(items);
                return true;
            }
        }
        return false;
    });
    return result;
}

platform::Result<Value> SdkCorePage::callPlainAndWait(const std::string& dottedName, const Value& argument,
                                                      const std::string& id) {
    callPlain(dottedName, argument, id);
    auto items = waitForResult(id);
    if (!items) return platform::Error("test", 1, {{"NSLocalizedDescription", Value("no answer")}});
    // A reported failure is looked at before "result", so it keeps its own text and code 3. Code 1
    // stands for no answer in time and code 2 for a result that does not parse.
    if (items->count("fail_reason")) {
        return platform::Error("test", 3, {{"NSLocalizedDescription", Value((*items)["fail_reason"])}});
    }
    auto parsed = Value::fromJSON((*items)["result"]);
    if (!parsed) return platform::Error("test", 2, {{"NSLocalizedDescription", Value("result is not JSON")}});
    return *parsed;
}

}  // namespace sdkcoretest
