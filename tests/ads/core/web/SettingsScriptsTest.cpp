// The seven scripts of the settings defaults, inflated from the binary, run in a real web view
// as document-start user scripts and do what they are for.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/util/GADBase64.h"
#include "ads/core/util/GADStringHelpers.h"
#include "platform/net/URL.h"
#include "platform/web/WKNavigationAction.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKUserContentController.h"
#include "platform/web/WKUserScript.h"
#include "platform/web/WKWebView.h"

using platform::Value;

namespace {

// Loads small HTML pages with one of the settings scripts injected and checks the effect by
// evaluating JavaScript in the page. scriptFor() fetches the script text, some tests fill in its
// placeholder, load() injects it and waits for the navigation to end, and evaluate() turns the
// asynchronous answer into a return value. The delegate ends the wait in load() and also serves as
// the channel from page to test: navigations to raru: addresses are recorded and cancelled.
// Placeholders must be filled before load(), because the script runs at document start.
class Delegate : public platform::WKNavigationDelegate {
public:
    bool finished = false;
    bool failed = false;
    std::vector<std::string> raruURLs;

    void webViewDecidePolicyForNavigationAction(platform::WKWebView&, const platform::WKNavigationAction& action,
                                                DecisionHandler decisionHandler) override {
        // A request without a URL becomes an empty string, which fails the prefix test below and
        // is allowed like any ordinary navigation.
        std::string url = action.request().url() ? action.request().url()->absoluteString() : std::string();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (url.rfind("raru:", 0) == 0) {
            raruURLs.push_back(url);
            decisionHandler(platform::WKNavigationActionPolicy::Cancel);
            // The decision handler is to be called once for each action; returning here keeps the
            // Allow below from answering a second time.
            return;
        }
        decisionHandler(platform::WKNavigationActionPolicy::Allow);
    }
    void webViewDidFinishNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&) override {
        finished = true;
    }
    void webViewDidFailNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&,
                                  const platform::Error&) override {
        failed = true;
    }
    void webViewDidFailProvisionalNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&,
                                             const platform::Error&) override {
        // Failures before and after the page starts to arrive set the same flag, so load() stops
        // waiting at once in either case.
        failed = true;
    }
};

// Keeps the delegate together with its web view, so that it stays alive and its recorded addresses
// can be read while the test goes on evaluating scripts.
struct Page {
    std::shared_ptr<platform::WKWebView> webView;
    std::shared_ptr<Delegate> delegate;
};

std::string scriptFor(const std::string& key) {
    // Built once and shared by the tests. The script is returned as a copy, so replacing a
    // placeholder in it leaves these defaults as they were.
    static const Value::Dictionary defaults = GADSettingsDefaultValues();
    return *defaults.at(key).asString();
}

Page load(const std::string& script, const std::string& html) {
    platform::WKWebViewConfiguration configuration;
    // The script has to be in the configuration before the web view is made and the page loaded,
    // or it would miss document start. The last argument limits it to the main frame.
    configuration.userContentController()->addUserScript(
        platform::WKUserScript(script, platform::WKUserScriptInjectionTime::AtDocumentStart, true));
    Page page{platform::WKWebView::make({{0, 0}, {320, 480}}, configuration), std::make_shared<Delegate>()};
    page.webView->setNavigationDelegate(page.delegate);
    // The base address gives the page an https origin and is what relative addresses such as
    // "mraid.js" resolve against.
    page.webView->loadHTMLString(html, platform::URL::fromString("https://page.test.example/"));
    EXPECT_TRUE(adstest::waitUntil([&] { return page.delegate->finished || page.delegate->failed; }));
    // The wait also ends on failure, so success is checked separately.
    EXPECT_TRUE(page.delegate->finished);
    return page;
}

std::optional<Value> evaluate(Page& page, const std::string& expression) {
    std::optional<Value> answer;
    // Kept apart from `answer`, because a script that fails also completes but leaves `answer`
    // empty. Callers get nullopt then, which compares unequal to any Value they expect.
    bool done = false;
    page.webView->evaluateJavaScript(expression, [&](platform::Result<Value> result) {
        if (result.ok()) answer = result.value();
        done = true;
    });
    EXPECT_TRUE(adstest::waitUntil([&] { return done; }));
    return answer;
}

}  // namespace

TEST(SettingsScripts, ViewportScriptsSetTheViewport) {
    struct Case {
        const char* key;
        const char* html;
        const char* expected;
    };
    const Case cases[] = {
        {"wv_viewport_script", "<html><body>no head</body></html>",
         "width=device-width,initial-scale=1,minimum-scale=1,maximum-scale=1,user-scalable=no,viewport-fit=cover"},
        {"wv_viewport_script", "<html><head><meta name=\"viewport\" content=\"width=100\"></head><body></body></html>",
         "width=device-width,initial-scale=1,minimum-scale=1,maximum-scale=1,user-scalable=no,viewport-fit=cover"},
        {"wv_zoomable_viewport_script", "<html><body></body></html>",
         "width=device-width,initial-scale=1.0,minimum-scale=0.25,maximum-scale=5.0,user-scalable=yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.html);
        Page page = load(scriptFor(c.key), c.html);
        // The document-start script created the element; the page's own meta, when it had one, is
        // parsed afterwards, so run the script once more to show it rewrites an existing element.
        evaluate(page, scriptFor(c.key));
        // querySelector gives the first match in document order, so with two viewport elements
        // this reads the earlier one.
        std::optional<Value> content = evaluate(page, "document.querySelector('meta[name=viewport]').getAttribute('content')");
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(*content, Value(c.expected));
        // One element when the page has no meta of its own, otherwise two: the script's and the
        // page's. The second run must not add another, so the count also shows that running the
        // script again creates no duplicates.
        EXPECT_EQ(evaluate(page, "document.querySelectorAll('meta[name=viewport]').length").value_or(Value()).integerValue(),
                  std::string(c.html).find("<meta") == std::string::npos ? 1 : 2);
    }
}

TEST(SettingsScripts, MraidRedirectPointsTheScriptAtTheMraidURL) {
    std::string script = scriptFor("mraid_redirect_script");
    // Replaces the placeholder in the local copy; the address given here is the one expected in
    // the page below.
    GADStringByReplacingMacro(script, std::string("MRAID_URL"), std::string("https://static.test.example/mraid_app_banner.js"));
    // An absolute address, and the plain relative one that most creatives write.
    for (const char* source : {"https://creative.test.example/lib/mraid.js", "mraid.js"}) {
        Page page = load(script, std::string("<html><head><script src=\"") + source + "\"></script></head><body></body></html>");
        // getAttribute returns the text as written, not a resolved address, so it shows that the
        // attribute itself was changed for both the absolute and the relative source.
        EXPECT_EQ(evaluate(page, "document.getElementsByTagName('script')[0].getAttribute('src')"),
                  Value("https://static.test.example/mraid_app_banner.js"))
            << source;
    }
}

TEST(SettingsScripts, DynamicContentSizeReportsTheHeight) {
    // With the body margin at 0 the tall block alone makes 300. The absolutely positioned block
    // ends at 2010 and would dominate the height if it were counted.
    Page page = load(scriptFor("dynamic_content_size_script"),
                     "<html><body style=\"margin:0\"><div style=\"height:300px\">tall</div>"
                     "<div style=\"position:absolute;top:2000px;height:10px\">ignored</div></body></html>");
    EXPECT_EQ(evaluate(page, "typeof window.VIRA_GetContentHeight"), Value("function"));
    std::optional<Value> height = evaluate(page, "window.VIRA_GetContentHeight()");
    ASSERT_TRUE(height.has_value());
    EXPECT_EQ(height->integerValue(), 300);
    EXPECT_EQ(evaluate(page, "document.querySelectorAll('#GADReflowMessenger').length"), Value(1));
    // Changes the layout without calling the script, so the report for 420 has to come from the
    // script noticing the new height by itself.
    evaluate(page, "document.body.firstChild.style.height = '420px'");
    ASSERT_TRUE(adstest::waitUntil([&] {
        // Looks through all recorded addresses, since reports of other heights may come before the
        // one for 420.
        for (const std::string& url : page.delegate->raruURLs) {
            if (url == "raru://reflow/contentSize?height=420") return true;
        }
        return false;
    }));
}

TEST(SettingsScripts, PermissionCallsDoNothing) {
    Page page = load(scriptFor("override_webview_permission_api_script"), "<html><body></body></html>");
    // The calls are really made and the types of their results joined. The browser's own confirm
    // returns a boolean and its prompt a string or null, so "undefined" for them shows that they
    // were replaced.
    EXPECT_EQ(evaluate(page, "[typeof alert('x'), typeof confirm('y'), typeof prompt('z')].join(',')"),
              Value("undefined,undefined,undefined"));
    // An engine without geolocation yields the same text, so the check holds whether or not the
    // object exists.
    EXPECT_EQ(evaluate(page, "navigator.geolocation ? String(navigator.geolocation.getCurrentPosition(function(){})) : 'undefined'"),
              Value("undefined"));
}

TEST(SettingsScripts, ResizeScriptRedispatchesWhenTheSizeSettles) {
    Page page = load(scriptFor("wv_resize_script"),
                     "<html><body><script>window.resizes = 0; window.addEventListener('resize', function () { window.resizes++; });"
                     "</script></body></html>");
    // A resize reported before the size changes (the page is out of a window, so the engine
    // itself sends no event for the new size): the script sees the size settle and tells the
    // page again.
    evaluate(page, "window.dispatchEvent(new Event('resize'))");
    page.webView->setFrame({{0, 0}, {300, 400}});
    // The page's listener counts the event dispatched above as 1, so a count of 2 needs a further
    // event. A failed evaluation counts as 0 and the wait goes on.
    ASSERT_TRUE(adstest::waitUntil([&] { return evaluate(page, "window.resizes").value_or(Value(0)).integerValue() >= 2; }));
    EXPECT_EQ(evaluate(page, "window.innerWidth"), Value(300));
}

TEST(SettingsScripts, AppLevelSignalsAreDecodedIntoThePage) {
    std::string script = scriptFor("paw:app_level_signals_script");
    // Base64 keeps the quotes of the JSON out of the script's source, so the text can be put in
    // without escaping.
    GADStringByReplacingMacro(script, std::string("PAW_APP_LEVEL_SIGNALS_BASE_64"),
                              GADBase64EncodedStringFromString("{\"eid\":\"1,2\",\"n\":3}"));
    Page page = load(script, "<html><body></body></html>");
    // Comparing the serialized object shows that the comma inside "1,2" survived and that 3
    // arrived as a number, not a string.
    EXPECT_EQ(evaluate(page, "JSON.stringify(window.ruzSdk.as)"), Value("{\"eid\":\"1,2\",\"n\":3}"));
}
