#pragma once
// What the web view tests share: a recording navigation delegate, a recording message handler,
// a recognizer delegate that records the touches it is offered, and waiting on the main run loop
// with a bound.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKScriptMessage.h"
#include "platform/web/WKScriptMessageHandler.h"
#include "platform/web/WKWebView.h"

namespace webtest {

inline bool waitFor(const std::function<bool()>& condition, double seconds = 20) {
    return platform::RunLoop::main().runUntil(condition, seconds);
}

struct Decision {
    std::string url;  // empty when the request has no URL
    platform::WKNavigationType type;
    bool newWindow;
};

class RecordingNavigationDelegate : public platform::WKNavigationDelegate {
public:
    // Events in order: "start", "commit", "finish", "fail <domain> <code>",
    // "failProvisional <domain> <code>", "terminate".
    std::vector<std::string> events;
    std::vector<Decision> decisions;
    std::vector<platform::Error> errors;
    std::vector<std::shared_ptr<platform::WKNavigation>> navigations;
    // Decides each navigation (default: allow).
    std::function<platform::WKNavigationActionPolicy(const platform::WKNavigationAction&)> policy;

    int count(const std::string& event) const;
    bool has(const std::string& prefix) const;

    void webViewDecidePolicyForNavigationAction(platform::WKWebView&, const platform::WKNavigationAction& action,
                                                DecisionHandler decisionHandler) override;
    void webViewDidStartProvisionalNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>& n) override;
    void webViewDidCommitNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>& n) override;
    void webViewDidFinishNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>& n) override;
    void webViewDidFailNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>& n,
                                  const platform::Error& error) override;
    void webViewDidFailProvisionalNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>& n,
                                             const platform::Error& error) override;
    void webViewWebContentProcessDidTerminate(platform::WKWebView&) override;
};

class RecordingMessageHandler : public platform::WKScriptMessageHandler {
public:
    std::vector<platform::WKScriptMessage> messages;
    void userContentControllerDidReceiveScriptMessage(platform::WKUserContentController&,
                                                      const platform::WKScriptMessage& message) override {
        messages.push_back(message);
    }
};

// Records every touch a recognizer is offered (where, in window points), and lets it see none, as
// an ad's view watches for a person's touch without competing with its page.
class TouchWatcher : public platform::UIGestureRecognizerDelegate {
public:
    std::vector<platform::CGPoint> offered;
    bool gestureRecognizerShouldReceiveTouch(platform::UIGestureRecognizer&, const platform::UITouch& touch) override {
        offered.push_back(touch.locationInView(nullptr));
        return false;
    }
};

// A recognizer added to `view` whose watcher records the touches it is offered.
inline std::shared_ptr<TouchWatcher> watchTouches(platform::UIView& view) {
    auto watcher = std::make_shared<TouchWatcher>();
    auto recognizer = std::make_shared<platform::UITapGestureRecognizer>();
    recognizer->setDelegate(watcher);
    view.addGestureRecognizer(recognizer);
    return watcher;
}

// Runs a script in the main frame, in the page world or `world`, and waits for its answer.
platform::Result<platform::Value> evaluate(platform::WKWebView& webView, const std::string& script,
                                           const std::shared_ptr<platform::WKContentWorld>& world = nullptr);
// callAsyncJavaScript, waited for.
platform::Result<platform::Value> callAsync(platform::WKWebView& webView, const std::string& body,
                                            const platform::Value::Dictionary& arguments,
                                            const std::shared_ptr<platform::WKContentWorld>& world = nullptr);
// Loads `html` with `baseURL` and waits for the finish; false on failure or time-out.
bool loadAndWait(platform::WKWebView& webView, RecordingNavigationDelegate& delegate, const std::string& html,
                 const std::string& baseURL = "https://example.test/");

}  // namespace webtest
