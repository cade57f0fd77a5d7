#pragma once
// Helpers of the form tests: a virtual clock for the SDK's own time-outs and presentation
// animations, pages that answer like a form, and waits on scripts run in a web view.

#include <memory>
#include <optional>
#include <string>

#include "ConsentTestSupport.h"
#include "consent/UMPConsentForm.h"
#include "consent/UMPView.h"
#include "platform/core/Clock.h"
#include "platform/web/WKWebView.h"

namespace consenttest {

// A page that records what the SDK tells it and reports its load like a form.
inline constexpr const char* kRecordingPage = R"(<!DOCTYPE html><html><body><a id="link" href="#">link</a><script>
window.heard = { presented: false, assets: null, transparency: [] };
function UMP_messagePresented() { heard.presented = true; }
function UMP_configureFormWithAppAssets(a) { heard.assets = a; }
function UMP_setTransparencyAuthorizationStatus(s) { heard.transparency.push(s); }
function sendAction(action, argsText) {
  var url = 'consent://consent/?action=' + encodeURIComponent(action);
  if (argsText !== undefined) url += '&args=' + encodeURIComponent(argsText);
  window.location.href = url;
}
window.addEventListener('load', function () { setTimeout(function () { sendAction('load_complete', '{"status":"ok"}'); }, 0); });
</script></body></html>)";

// The same page without the load report.
inline constexpr const char* kSilentPage = R"(<!DOCTYPE html><html><body><script>
function sendAction(action, argsText) {
  var url = 'consent://consent/?action=' + encodeURIComponent(action);
  if (argsText !== undefined) url += '&args=' + encodeURIComponent(argsText);
  window.location.href = url;
}
</script></body></html>)";

inline std::optional<platform::Result<platform::Value>> evaluate(platform::WKWebView& webView, const std::string& script) {
    auto result = std::make_shared<std::optional<platform::Result<platform::Value>>>();
    webView.evaluateJavaScript(script, [result](platform::Result<platform::Value> value) { *result = std::move(value); });
    waitFor([&] { return result->has_value(); });
    return *result;
}

// Waits until the page expression is truthy.
inline bool waitForPage(platform::WKWebView& webView, const std::string& expression, double bound = kBound) {
    struct State {
        bool pending = false;
        bool holds = false;
    };
    auto state = std::make_shared<State>();
    return waitFor(
        [&] {
            if (!state->pending && !state->holds) {
                state->pending = true;
                webView.evaluateJavaScript("!!(" + expression + ")", [state](platform::Result<platform::Value> v) {
                    state->pending = false;
                    state->holds = v.ok() && v->boolValue();
                });
            }
            return state->holds;
        },
        bound);
}

// Runs `sendAction(action, argsText)` in the page (the page defines it).
inline void sendAction(platform::WKWebView& webView, const std::string& action, const std::optional<std::string>& argsText) {
    std::string script = "sendAction(" + platform::Value(action).toJSON();
    if (argsText) script += ", " + platform::Value(*argsText).toJSON();
    script += ")";
    evaluate(webView, script);
}

class ConsentFormTest : public ConsentTest {
protected:
    // Lets an animated presentation or dismissal end.
    void finishTransition() {
        pump();
        clock_->advance(platform::kTransitionDuration);
        pump();
    }

    struct LoadOutcome {
        int calls = 0;
        std::optional<platform::Error> error;
    };

    // A view with `html` loaded, waiting for the load completion.
    std::shared_ptr<UMPView> loadView(const std::string& html, std::shared_ptr<LoadOutcome> outcome) {
        auto view = UMPView::make({{0, 0}, {390, 844}});
        view->loadHTMLForm(html, platform::URL::fromString("https://example.test/"),
                           [outcome](std::optional<platform::Error> error) {
                               ++outcome->calls;
                               outcome->error = std::move(error);
                           });
        return view;
    }

    struct FormOutcome {
        int calls = 0;
        std::shared_ptr<UMPConsentForm> form;
        std::optional<platform::Error> error;
    };

    FormOutcome loadForm() {
        auto outcome = std::make_shared<FormOutcome>();
        UMPConsentForm::loadWithCompletionHandler([outcome](std::shared_ptr<UMPConsentForm> form, std::optional<platform::Error> error) {
            ++outcome->calls;
            outcome->form = std::move(form);
            outcome->error = std::move(error);
        });
        EXPECT_TRUE(waitFor([&] { return outcome->calls > 0; }));
        return *outcome;
    }

    platform::VirtualClock::Scope clock_;
};

}  // namespace consenttest
