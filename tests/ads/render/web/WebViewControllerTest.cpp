// Web view controllers: the injected scripts and their order, creative messages, new windows and
// the load gates.

#include <gtest/gtest.h>

#include <cstdlib>

#include "AdsTestEnvironment.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/web/GADWebViewController.h"
#include "platform/core/RunLoop.h"
#include "platform/web/WKUserContentController.h"

using platform::Value;

namespace {

// Writes the callbacks into one list of strings, so a test can compare their order and number
// across different kinds of event. Requests are kept apart, because their navigation type and main
// document matter too.
class RecordingDelegate : public GADWebViewControllerDelegate {
public:
    std::vector<std::string> events;
    std::vector<std::pair<std::string, platform::WKNavigationType>> requests;
    // Runs parallel to requests: the same index in both lists describes the same request.
    std::vector<std::string> mainDocuments;
    bool allow = true;

    void webViewControllerDidStartLoad(GADWebViewController&) override { events.push_back("start"); }
    void webViewControllerDidFinishLoad(GADWebViewController&) override { events.push_back("finish"); }
    void webViewControllerDidFailLoadWithError(GADWebViewController&, const platform::Error& error) override {
        events.push_back("fail " + std::to_string(error.code()));
    }
    void webViewControllerWebContentProcessDidTerminate(GADWebViewController&) override { events.push_back("terminate"); }
    void webViewControllerOpenNewTabWithRequest(GADWebViewController&, const platform::URLRequest& request) override {
        events.push_back("new tab " + request.url()->absoluteString());
    }
    bool webViewControllerShouldStartLoadWithRequest(GADWebViewController&, const platform::URLRequest& request,
                                                     platform::WKNavigationType type) override {
        // A missing address is stored as an empty string instead of being skipped, which keeps the
        // two lists the same length.
        requests.emplace_back(request.url() ? request.url()->absoluteString() : "", type);
        mainDocuments.push_back(request.mainDocumentURL() ? request.mainDocumentURL()->absoluteString() : "");
        return allow;
    }
};

// A plain copy of one user script. The defaulted comparison lets whole lists be checked with a
// single EXPECT_EQ. For time, 0 is the start of the document and 1 its end, as in WebKit.
struct Injected {
    std::string source;
    int time;
    bool mainOnly;
    bool operator==(const Injected&) const = default;
};

// Reads the scripts back from the finished web view, not from the configuration handed in, so it
// shows what was really registered and in which order.
std::vector<Injected> injectedScripts(const GADWebViewController& controller) {
    std::vector<Injected> scripts;
    for (const auto& script : controller.webView()->configuration().userContentController()->userScripts()) {
        scripts.push_back({script.source(), static_cast<int>(script.injectionTime()), script.isForMainFrameOnly()});
    }
    return scripts;
}

class WebViewControllerTest : public ::testing::Test {
protected:
    // Gives the scripts taken from settings short, distinct bodies that are easy to recognise in
    // the expected lists. "@MRAID_URL@" appears twice in its script to show that more than the
    // first occurrence is replaced.
    void SetUp() override {
        GADSettings::sharedInstance()->addEntriesFromDictionary({
            {"allow_early_networking_before_init", Value(true)},
            {"mraid_redirect_script", Value("redirect('@MRAID_URL@', '@MRAID_URL@');")},
            {"wv_viewport_script", Value("viewport();")},
            {"wv_resize_script", Value("resize();")},
            {"wk_touch_callout_script", Value("callout();")},
            {"dynamic_content_size_script", Value("contentSize();")},
            {"override_webview_permission_api_script", Value("permissions();")},
        });
    }
    // Several tests add entries of their own to the shared settings, and the reset removes those
    // along with the ones from SetUp.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }

    // gtest builds a new fixture object for each test, so the recorded events start out empty.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

}  // namespace

TEST_F(WebViewControllerTest, InjectsEveryScriptInItsOrderWithItsTimeAndFrames) {
    // Of the three own scripts, the second has no "script" and is expected to be left out. The
    // first names no frame setting and goes to all frames; the third names no time and is injected
    // at time 0.
    GADWebViewConfiguration configuration(Value::Dictionary{
        {"enable_iframe_script", Value(true)},
        {"script_configuration_array",
         Value(Value::Array{Value(Value::Dictionary{{"script", Value("own1();")}, {"injection_time", Value(1)}}),
                            Value(Value::Dictionary{{"injection_time", Value(0)}}),
                            Value(Value::Dictionary{{"script", Value("own2();")}, {"for_main_frame_only", Value(true)}})})},
    });
    // This setter and the ones below switch on the remaining optional scripts: the MRAID pair, the
    // session service environment and the content size script.
    configuration.setMRAIDURLString("https://static.test.example/mraid.js");
    configuration.setOmidJsSessionServiceEnabled(true);
    configuration.setContentURL("https://content.example/");
    configuration.setOmidCreativeType("htmlDisplay");
    configuration.setCollectDynamicContentSize(true);
    auto controller = GADWebViewController::make(platform::CGRectMake(0, 0, 320, 50), GADEventContext::rootContext(),
                                                 configuration, delegate);

    // The order is that of registration, not of running: "viewport();" with time 1 stands before
    // an environment script with time 0. The environments are compared as text, so the order of
    // their JSON keys counts as well.
    const std::vector<Injected> expected{
        {"window.addEventListener('load', function(){window.webkit.messageHandlers.gad_iframe_did_load.postMessage('loaded');});",
         0, false},
        {"Object.defineProperty(window,'MRAID_ENV',{get:function(){return "
         "{\"sdk\":\"Zuvedo Rivudi Vav\",\"sdkVersion\":\"12.1.0\",\"version\":\"3.0\"};}});",
         0, true},
        {"redirect('https://static.test.example/mraid.js', 'https://static.test.example/mraid.js');", 0, false},
        {"viewport();", 1, true},
        {"Object.defineProperty(window,'RAZE_OMID_JAVASCRIPT_SESSION_SERVICE_ENV',{get:function(){return "
         "{\"contentUrl\":\"https://content.example/\",\"creativeType\":\"htmlDisplay\"};}});",
         0, true},
        {"resize();", 1, false},
        {"callout();", 1, false},
        {"own1();", 1, false},
        {"own2();", 0, true},
        {"contentSize();", 1, true},
        {"permissions();", 0, false},
    };
    EXPECT_EQ(injectedScripts(*controller), expected);
}

// Goes through the different ways a script can be absent: a setting of "0", a false entry in the
// configuration, a missing MRAID address and an empty version.
TEST_F(WebViewControllerTest, SwitchedOffScriptsAreLeftOut) {
    // Laid over the entries from SetUp, so the other scripts keep their bodies.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"wk_touch_callout_script", Value("0")}, {"mraid_redirect_main_frame_only", Value(true)}});
    // Neither the iframe script nor the content size script is asked for here. With callout and
    // resize switched off as well, two scripts remain.
    GADWebViewConfiguration plain(Value::Dictionary{{"enable_resize_script", Value(false)}});
    auto controller =
        GADWebViewController::make(platform::CGRectMake(0, 0, 100, 100), GADEventContext::rootContext(), plain, delegate);
    // No MRAID URL: neither MRAID script, whatever the settings say.
    EXPECT_EQ(injectedScripts(*controller),
              (std::vector<Injected>{{"viewport();", 1, true}, {"permissions();", 0, false}}));

    GADWebViewConfiguration mraid;
    mraid.setMRAIDURLString("https://m.example/mraid.js");
    auto mraidController =
        GADWebViewController::make(platform::CGRectMake(0, 0, 100, 100), GADEventContext::rootContext(), mraid, delegate);
    // Index 1, because the MRAID environment comes first at index 0. The last value is true here,
    // where the ordered list in the test above has false, because of
    // mraid_redirect_main_frame_only.
    EXPECT_EQ(injectedScripts(*mraidController)[1],
              (Injected{"redirect('https://m.example/mraid.js', 'https://m.example/mraid.js');", 0, true}));

    // The environment names the configured version, and without one it is left out.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"gad:mraid:version", Value("2.0")}});
    // Each change of settings is followed by a new controller, as the check reads the scripts
    // registered when the view was built.
    auto versioned =
        GADWebViewController::make(platform::CGRectMake(0, 0, 100, 100), GADEventContext::rootContext(), mraid, delegate);
    EXPECT_EQ(injectedScripts(*versioned)[0].source,
              "Object.defineProperty(window,'MRAID_ENV',{get:function(){return "
              "{\"sdk\":\"Zuvedo Rivudi Vav\",\"sdkVersion\":\"12.1.0\",\"version\":\"2.0\"};}});");
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"gad:mraid:version", Value("")}});
    // An empty version drops the environment script as a whole instead of leaving its version
    // blank, so the redirect moves up to index 0.
    auto unversioned =
        GADWebViewController::make(platform::CGRectMake(0, 0, 100, 100), GADEventContext::rootContext(), mraid, delegate);
    EXPECT_EQ(injectedScripts(*unversioned)[0].source,
              "redirect('https://m.example/mraid.js', 'https://m.example/mraid.js');");
}

// Checks how configuration entries and one global setting end up in the web view, first with
// nothing given and then with values that differ from those defaults.
TEST_F(WebViewControllerTest, TheWebViewIsBuiltAsConfigured) {
    struct Case {
        const char* name;
        Value::Dictionary dictionary;
        // Kept outside the dictionary because inspectability comes from the shared settings, while
        // the other options belong to the single view.
        bool inspectableSetting;
        bool suppressesIncrementalRendering;
        // This and the next field are option sets compared as raw bits, so 5 stands for two flags
        // set together.
        uint64_t dataDetectors;
        uint64_t mediaNeedingAction;
        platform::WKContentMode contentMode;
        platform::WKInactiveSchedulingPolicy schedulingPolicy;
    };
    // The first row pins the defaults, so a change to one of them fails here. The second moves all
    // six variable options away from their default, so an entry that was ignored would show.
    const Case cases[] = {
        {"defaults", {}, false, true, 0, 0, platform::WKContentMode::Recommended,
         platform::WKInactiveSchedulingPolicy::Throttle},
        {"configured",
         {{"suppress_incremental_rendering", Value(false)},
          {"data_detector_types", Value(5)},
          {"media_types_action", Value(2)},
          {"preferred_content_mode", Value(2)},
          {"inactive_scheduling_policy", Value(0)}},
         true, false, 5, 2, platform::WKContentMode::Desktop, platform::WKInactiveSchedulingPolicy::Suspend},
    };
    for (const Case& c : cases) {
        // Adds the row's name to failure messages, which otherwise would not tell which pass of
        // the loop failed.
        SCOPED_TRACE(c.name);
        // Written in both passes, true or false, so no row depends on what an earlier one left
        // behind.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"wv_inspectable", Value(c.inspectableSetting)}});
        auto controller = GADWebViewController::make(platform::CGRectMake(0, 0, 100, 100),
                                                     GADEventContext::rootContext(),
                                                     GADWebViewConfiguration(c.dictionary), delegate);
        const auto& webView = controller->webView();
        const platform::WKWebViewConfiguration& built = webView->configuration();
        EXPECT_EQ(built.suppressesIncrementalRendering, c.suppressesIncrementalRendering);
        EXPECT_EQ(built.dataDetectorTypes, c.dataDetectors);
        EXPECT_EQ(built.mediaTypesRequiringUserActionForPlayback, c.mediaNeedingAction);
        EXPECT_EQ(built.defaultWebpagePreferences().preferredContentMode, c.contentMode);
        EXPECT_EQ(built.preferences().inactiveSchedulingPolicy, c.schedulingPolicy);
        // Inline playback, the shared process pool and the scroll view's inset behaviour are the
        // same for both rows, so they have no column in the table.
        EXPECT_TRUE(built.allowsInlineMediaPlayback);
        EXPECT_EQ(built.processPool(), platform::WKWebViewConfiguration::sharedProcessPool());
        EXPECT_EQ(webView->isInspectable(), c.inspectableSetting);
        EXPECT_EQ(webView->scrollView().contentInsetAdjustmentBehavior(),
                  platform::UIScrollViewContentInsetAdjustmentBehavior::Never);
    }
}

// Follows a page's messages to the delegate, where a message holding an address arrives in the
// form of a request to load it.
TEST_F(WebViewControllerTest, CreativeMessagesAndNewWindowsGoToTheDelegate) {
    auto controller = GADWebViewController::make(platform::CGRectMake(0, 0, 100, 100), GADEventContext::rootContext(),
                                                 GADWebViewConfiguration(), delegate);
    bool loaded = false;
    // The number 42 is posted ahead of the address, so the address has to get through although a
    // message that is not a string came before it.
    controller->loadHTMLString(
        "<html><body><script>"
        "var h = window.webkit.messageHandlers.gadRARUHandler;"
        "h.postMessage(42); h.postMessage('raru://x/click?u=1');"
        "</script></body></html>",
        platform::URL::fromString("https://creative.test.example/"),
        [&](std::optional<platform::Error> error) { loaded = !error; });
    ASSERT_TRUE(adstest::waitUntil([&] { return loaded; }));
    // The page's own load: committed, then finished.
    ASSERT_GE(delegate->events.size(), 2u);
    // Fixed positions are enough here: the page's own load is the first thing the controller does.
    EXPECT_EQ(delegate->events[0], "start");
    EXPECT_EQ(delegate->events[1], "finish");
    // The message and the end of the load are reported separately, so the load being over is not
    // taken as proof that the request has been recorded.
    ASSERT_TRUE(adstest::waitUntil([&] {
        for (const auto& [url, type] : delegate->requests) {
            if (url == "raru://x/click?u=1") return true;
        }
        return false;
    }));
    bool sawMessage = false;
    for (size_t i = 0; i < delegate->requests.size(); ++i) {
        if (delegate->requests[i].first == "raru://x/click?u=1") {
            sawMessage = true;
            // A posted address must not pass for a tapped link, so its type is Other. Its main
            // document is the base address of the page that posted it.
            EXPECT_EQ(delegate->requests[i].second, platform::WKNavigationType::Other);
            EXPECT_EQ(delegate->mainDocuments[i], "https://creative.test.example/");
        }
    }
    EXPECT_TRUE(sawMessage);

    // Here the new window reaches the delegate as a request for a new tab, unlike in a script
    // context, which refuses it with an error report.
    controller->asyncEvaluateJavaScriptFromString("window.open('https://other.example/popup');");
    ASSERT_TRUE(adstest::waitUntil([&] {
        return std::find(delegate->events.begin(), delegate->events.end(), "new tab https://other.example/popup") !=
               delegate->events.end();
    }));
}

TEST_F(WebViewControllerTest, TheConfiguredUserAgentIsThePagesOwn) {
    auto controller = GADWebViewController::make(platform::CGRectMake(0, 0, 100, 100), GADEventContext::rootContext(),
                                                 GADWebViewConfiguration(Value::Dictionary{{"user_agent", Value("SonvaleCreative/7")}}),
                                                 delegate);
    bool loaded = false;
    controller->loadHTMLString("<p>ad</p>", platform::URL::fromString("https://creative.test.example/"),
                               [&](std::optional<platform::Error> error) { loaded = !error; });
    ASSERT_TRUE(adstest::waitUntil([&] { return loaded; }));
    std::optional<Value> agent;
    controller->asyncEvaluateJavaScriptFromString(
        "navigator.userAgent", [&](std::optional<Value> value, std::optional<platform::Error>) { agent = value; });
    ASSERT_TRUE(adstest::waitUntil([&] { return agent.has_value(); }));
    // The page must see exactly the configured string, not that string appended to the browser's
    // usual agent.
    EXPECT_EQ(*agent, Value("SonvaleCreative/7"));
}

// Shared by the child test and the test that starts it, so the two cannot disagree on the
// variable's name.
constexpr const char* kFirstAgentVariable = "ADS_TESTS_FIRST_AGENT";

// Runs only as the process that WebViewControllerTest.AnAgentlessFirstNavigationGivesTheSDKThePagesAgent
// starts, whose network layer has no user agent yet.
TEST_F(WebViewControllerTest, FirstAgentChild) {
    // GTEST_SKIP returns from the test. In an ordinary run, tests before this one may already have
    // given the network layer an agent.
    if (!std::getenv(kFirstAgentVariable)) GTEST_SKIP() << "runs only as a fresh process";
    // The premise of the whole test: if an agent were already known, the checks below would say
    // nothing about where it came from.
    ASSERT_FALSE(GADNetwork::sharedInstance()->userAgentString());
    auto controller = GADWebViewController::make(platform::CGRectMake(0, 0, 100, 100), GADEventContext::rootContext(),
                                                 GADWebViewConfiguration(Value::Dictionary{{"user_agent", Value("SonvaleCreative/7")}}),
                                                 delegate);
    bool loaded = false;
    // Without a base address the page is "about:blank", whose navigation carries no agent.
    controller->loadHTMLString("<p>ad</p>", std::nullopt, [&](std::optional<platform::Error> error) { loaded = !error; });
    ASSERT_TRUE(adstest::waitUntil([&] { return loaded; }));
    // Waited for separately, because the network layer may learn the agent later than the load is
    // reported as finished.
    ASSERT_TRUE(adstest::waitUntil([] { return GADNetwork::sharedInstance()->userAgentString().has_value(); }));
    // What the SDK's own requests then send.
    auto request = GADPOSTURLRequest(platform::URL::fromString("https://ads.test.example/ping"), std::nullopt,
                                     std::nullopt, std::nullopt);
    // The request is optional, so it is checked before the header is read from it.
    ASSERT_TRUE(request);
    EXPECT_EQ(request->valueForHTTPHeaderField("User-Agent"), std::optional<std::string>("SonvaleCreative/7"));
}

// A process of its own, so that its navigation is the first to reach the network layer.
TEST_F(WebViewControllerTest, AnAgentlessFirstNavigationGivesTheSDKThePagesAgent) {
    // Receives what the child process printed, and is shown if the child fails. Without it the
    // failure would give no hint of the cause.
    std::string output;
    // The child merely tests whether the variable exists, so the value "1" has no meaning of its
    // own.
    EXPECT_TRUE(adstest::runTestInFreshProcess("WebViewControllerTest.FirstAgentChild", kFirstAgentVariable, "1", output))
        << output;
}

TEST_F(WebViewControllerTest, LoadsBeforeNetworkingIsAllowedFailWithCodeTwo) {
    // Takes back the permission that SetUp gives to the other tests.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"allow_early_networking_before_init", Value(false)}});
    auto controller = GADWebViewController::make(platform::CGRectMake(0, 0, 100, 100), GADEventContext::rootContext(),
                                                 GADWebViewConfiguration(), delegate);
    std::optional<platform::Error> htmlError;
    // The error must be there when the call returns, as the next line checks it without running
    // the main loop.
    controller->loadHTMLString("<p>x</p>", std::nullopt, [&](std::optional<platform::Error> error) { htmlError = error; });
    ASSERT_TRUE(htmlError);
    EXPECT_EQ(htmlError->domain(), "com.zivire.vorov");
    EXPECT_EQ(htmlError->code(), 2);
    EXPECT_EQ(htmlError->localizedDescription(), "SDK tried to perform a networking task before being initialized.");

    // This load has no completion, so its failure goes to the delegate.
    controller->loadRequest(platform::URLRequest(*platform::URL::fromString("https://x.example/")));
    // The list holds a single event. The failed HTML load before it was therefore reported to its
    // completion and not to the delegate as well, and neither load was announced as started.
    EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 2"});
}

TEST_F(WebViewControllerTest, ANewLoadCancelsThePendingOneAndEmptyScriptsFailAtOnce) {
    auto controller = GADWebViewController::make(platform::CGRectMake(0, 0, 100, 100), GADEventContext::rootContext(),
                                                 GADWebViewConfiguration(), delegate);
    std::optional<platform::Error> first;
    controller->loadHTMLString("<p>1</p>", std::nullopt, [&](std::optional<platform::Error> error) { first = error; });
    // Starting this load cancels the first, whose completion must have run before the call
    // returns. Its own completion captures nothing, so it may run whenever it likes, even after
    // the test.
    controller->loadHTMLString("<p>2</p>", std::nullopt, [](std::optional<platform::Error>) {});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(first->code(), 22);
    EXPECT_EQ(first->localizedDescription(), "Load cancelled.");

    std::optional<platform::Error> scriptError;
    // An empty script is turned down with code 4 before anything reaches the page, so the error is
    // available without running the main loop.
    controller->asyncEvaluateJavaScriptFromString("", [&](std::optional<Value>, std::optional<platform::Error> error) {
        scriptError = error;
    });
    ASSERT_TRUE(scriptError);
    EXPECT_EQ(scriptError->code(), 4);
    EXPECT_EQ(scriptError->localizedDescription(), "JavaScript string is invalid.");
}

// The iframe script runs in all frames, the main one included, but the main frame's end of load is
// already known from its navigation. Counting its message too would report the same load twice.
TEST_F(WebViewControllerTest, OnlyInnerFramesReportTheirLoadsThroughTheIframeScript) {
    GADWebViewConfiguration configuration(Value::Dictionary{{"enable_iframe_script", Value(true)}});
    auto controller = GADWebViewController::make(platform::CGRectMake(0, 0, 100, 100), GADEventContext::rootContext(),
                                                 configuration, delegate);
    bool loaded = false;
    // The srcdoc frame gives the page one inner load, so two finishes are expected: one for the
    // main frame's navigation and one for the inner frame's message. A counted main frame message
    // would make three.
    controller->loadHTMLString("<html><body><iframe srcdoc='<p>inner</p>'></iframe></body></html>",
                               platform::URL::fromString("https://creative.test.example/"),
                               [&](std::optional<platform::Error> error) { loaded = !error; });
    auto finishes = [&] { return std::count(delegate->events.begin(), delegate->events.end(), "finish"); };
    // At least two, not exactly two, so that a surplus event cannot keep the wait from ending. The
    // exact number is checked at the end.
    ASSERT_TRUE(adstest::waitUntil([&] { return loaded && finishes() >= 2; }));
    // Let the main frame's own message arrive too: it must not count.
    controller->asyncEvaluateJavaScriptFromString("1");
    // Time for a surplus finish to show up before the final count.
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(finishes(), 2);
}
