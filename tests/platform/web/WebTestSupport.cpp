/*
 * Turns the web view's callbacks into plain records and blocking calls that a test can check line
 * by line. The delegate methods append to shared vectors as a navigation proceeds, and the two
 * script helpers start a call and then run the main loop until its completion has stored a result.
 * Loading a page waits on those same event records, so the delegate passed in must already be the
 * web view's navigation delegate, or the wait ends only by time-out.
 */
#include "WebTestSupport.h"

#include <gtest/gtest.h>

namespace webtest {

using namespace platform;

// Matches the whole string, so count("fail") is 0 even after "fail <domain> <code>" was recorded;
// has() is the one to ask by prefix.
int RecordingNavigationDelegate::count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events) n += e == event;
    return n;
}

bool RecordingNavigationDelegate::has(const std::string& prefix) const {
    for (const auto& e : events) {
        // Searching backwards from position 0 can match only at the start. The prefix "fail" also
        // matches "failProvisional ...".
        if (e.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

void RecordingNavigationDelegate::webViewDecidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                                                         DecisionHandler decisionHandler) {
    // Recorded before the policy is asked, so a navigation the policy refuses is listed too.
    decisions.push_back({action.request().url() ? action.request().url()->absoluteString() : "", action.navigationType(),
                         action.targetsNewWindow()});
    decisionHandler(policy ? policy(action) : WKNavigationActionPolicy::Allow);
}

void RecordingNavigationDelegate::webViewDidStartProvisionalNavigation(WKWebView&, const std::shared_ptr<WKNavigation>& n) {
    events.push_back("start");
    navigations.push_back(n);
}

void RecordingNavigationDelegate::webViewDidCommitNavigation(WKWebView&, const std::shared_ptr<WKNavigation>& n) {
    events.push_back("commit");
    navigations.push_back(n);
}

void RecordingNavigationDelegate::webViewDidFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>& n) {
    events.push_back("finish");
    navigations.push_back(n);
}

void RecordingNavigationDelegate::webViewDidFailNavigation(WKWebView&, const std::shared_ptr<WKNavigation>& n,
                                                           const Error& error) {
    events.push_back("fail " + error.domain() + " " + std::to_string(error.code()));
    errors.push_back(error);
    navigations.push_back(n);
}

void RecordingNavigationDelegate::webViewDidFailProvisionalNavigation(WKWebView&, const std::shared_ptr<WKNavigation>& n,
                                                                      const Error& error) {
    events.push_back("failProvisional " + error.domain() + " " + std::to_string(error.code()));
    errors.push_back(error);
    navigations.push_back(n);
}

// Adds an event but no navigation, so after a termination the indexes of the two vectors no longer
// line up.
void RecordingNavigationDelegate::webViewWebContentProcessDidTerminate(WKWebView&) { events.push_back("terminate"); }

namespace {

Result<Value> await(const std::function<void(WKWebView::JavaScriptCompletion)>& start) {
    // Shared with the completion, which may still come after a wait that gave up.
    struct Answer {
        std::optional<Result<Value>> result;
        int calls = 0;
    };
    auto answer = std::make_shared<Answer>();
    start([answer](Result<Value> result) {
        ++answer->calls;
        answer->result.emplace(std::move(result));
    });
    // A time-out becomes an error result, so callers check ok() for it just as for a failed
    // script.
    if (!waitFor([&] { return answer->result.has_value(); })) {
        return Error::withDescription("Test", -1, "the script did not answer in time");
    }
    EXPECT_EQ(answer->calls, 1);
    return std::move(*answer->result);
}

}  // namespace

Result<Value> evaluate(WKWebView& webView, const std::string& script, const std::shared_ptr<WKContentWorld>& world) {
    return await([&](WKWebView::JavaScriptCompletion done) {
        if (world) {
            webView.evaluateJavaScript(script, nullptr, world, std::move(done));
        } else {
            webView.evaluateJavaScript(script, std::move(done));
        }
    });
}

Result<Value> callAsync(WKWebView& webView, const std::string& body, const Value::Dictionary& arguments,
                        const std::shared_ptr<WKContentWorld>& world) {
    return await([&](WKWebView::JavaScriptCompletion done) {
        webView.callAsyncJavaScript(body, arguments, nullptr, world, std::move(done));
    });
}

bool loadAndWait(WKWebView& webView, RecordingNavigationDelegate& delegate, const std::string& html,
                 const std::string& baseURL) {
    // The delegate may hold events of an earlier load: after "start", "commit", "finish" the scan
    // begins at index 3, so the old finish cannot end this wait.
    size_t before = delegate.events.size();
    webView.loadHTMLString(html, URL::fromString(baseURL));
    auto ended = [&] {
        for (size_t i = before; i < delegate.events.size(); ++i) {
            // The prefix covers both kinds of failure, whose strings go on with a domain and code.
            if (delegate.events[i] == "finish" || delegate.events[i].rfind("fail", 0) == 0) return true;
        }
        return false;
    };
    if (!waitFor(ended)) return false;
    return delegate.events.back() == "finish";
}

}  // namespace webtest
