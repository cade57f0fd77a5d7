#pragma once
// The devserver's SDK Core page in a real web view, called the two ways the SDK calls it, with
// the raru URLs it posts to "gadRARUHandler" collected.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "platform/foundation/Value.h"

namespace sdkcoretest {

class SdkCorePage {
public:
    // Loads the page from `pageURL` and waits until its functions are defined.
    explicit SdkCorePage(const std::string& pageURL);

    // The named form: callAsyncJavaScript("return NAME(x);", {x: argument}).
    platform::Result<platform::Value> callNamed(const std::string& globalName, const platform::Value& argument);

    // The plain form: setTimeout(function(){NAME({"args": argument, "id": id});}, 1).
    void callPlain(const std::string& dottedName, const platform::Value& argument, const std::string& id);
    // The query items of the "result" action for `id`, once it arrives (nullopt after the bound).
    std::optional<std::map<std::string, std::string>> waitForResult(const std::string& id);
    // The plain form's answer as a value ("result" parsed), or its "fail_reason" as an Error.
    platform::Result<platform::Value> callPlainAndWait(const std::string& dottedName, const platform::Value& argument,
                                                       const std::string& id);

    // Every raru URL posted so far, in order.
    std::vector<std::string> actions() const;
    // Waits for a posted URL that starts with `prefix`.
    std::optional<std::string> waitForAction(const std::string& prefix);

    // Waits for a navigation event ("finish", "terminate", …; see RecordingNavigationDelegate).
    bool waitForEvent(const std::string& prefix);

    platform::Result<platform::Value> evaluate(const std::string& script);
    platform::WKWebView& webView() { return *webView_; }

private:
    std::shared_ptr<webtest::RecordingMessageHandler> handler_ = std::make_shared<webtest::RecordingMessageHandler>();
    std::shared_ptr<webtest::RecordingNavigationDelegate> delegate_ = std::make_shared<webtest::RecordingNavigationDelegate>();
    std::shared_ptr<platform::WKWebView> webView_;
};

// The query items of a raru URL.
std::map<std::string, std::string> queryItems(const std::string& url);

}  // namespace sdkcoretest
