// Web views on the real engine: user scripts, message handlers, navigation decisions, script
// results and errors, content worlds, geometry and the end of the web process.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include <map>
#include <optional>

#include "WebTestSupport.h"
#include "platform/core/DispatchQueue.h"
#include "platform/web/WKError.h"
#include "platform/web/WKUserContentController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/web/WKWebView.h"
#include "platform/web/gtk/ProcessProbe.h"

namespace {

using namespace platform;
using webtest::callAsync;
using webtest::evaluate;
using webtest::loadAndWait;
using webtest::RecordingMessageHandler;
using webtest::RecordingNavigationDelegate;
using webtest::waitFor;

// Scripts, handlers and preferences go into `configuration` before makeWebView() is called with
// it, and views from that helper report to the shared `delegate`. A test with several views gives
// the others delegates of their own, so that it can tell whose events it reads.
class WebViewTest : public ::testing::Test {
protected:
    std::shared_ptr<WKWebView> makeWebView(CGRect frame = CGRectMake(0, 0, 320, 480)) {
        auto webView = WKWebView::make(frame, configuration);
        webView->setNavigationDelegate(delegate);
        return webView;
    }

    WKWebViewConfiguration configuration;
    std::shared_ptr<RecordingNavigationDelegate> delegate = std::make_shared<RecordingNavigationDelegate>();
    std::shared_ptr<RecordingMessageHandler> handler = std::make_shared<RecordingMessageHandler>();
};

// The inline script pushes to window.order without creating it, so it would throw, and send no
// message, had the start script not run before it. The inner frame posts a plain string, which
// tells its message from the main frame's dictionary.
const char* kPage = R"(<!doctype html><html><head><title>Scripts</title></head><body>
<script>window.order.push('page'); window.webkit.messageHandlers.native.postMessage({kind: 'hello', list: [1, 'a', null, 2.5]});</script>
<a id="link" href="consent://action?name=load_complete">link</a>
<form id="form" action="raru://form/submit" method="get"><input name="q" value="v"></form>
<iframe srcdoc="<script>window.webkit.messageHandlers.native.postMessage('from frame')</script>"></iframe>
</body></html>)";

TEST_F(WebViewTest, RunsUserScriptsAroundThePageAndDeliversMessagesWithTheirFrame) {
    auto controller = configuration.userContentController();
    // Runs before the document has a body, which the test proves by keeping document.body at that
    // moment: it comes back as null. The last argument limits the script to the main frame.
    controller->addUserScript(WKUserScript("window.order = ['start']; window.bodyAtStart = document.body;",
                                           WKUserScriptInjectionTime::AtDocumentStart, true));
    // Looks for the link to show that the document has been parsed by the time this script runs.
    controller->addUserScript(WKUserScript("window.order.push('end'); window.linkAtEnd = !!document.getElementById('link');",
                                           WKUserScriptInjectionTime::AtDocumentEnd, true));
    // Injected into every frame: tells whether the main-frame-only script ran there too.
    controller->addUserScript(WKUserScript("window.webkit.messageHandlers.native.postMessage("
                                           "'frame script ' + typeof window.order);",
                                           WKUserScriptInjectionTime::AtDocumentEnd, false));
    ASSERT_TRUE(controller->addScriptMessageHandler(handler, "native"));
    EXPECT_FALSE(controller->addScriptMessageHandler(handler, "native")) << "a taken name is refused";
    auto webView = makeWebView();

    ASSERT_TRUE(loadAndWait(*webView, *delegate, kPage));
    auto order = evaluate(*webView, "({order: window.order, bodyAtStart: window.bodyAtStart, linkAtEnd: window.linkAtEnd})");
    ASSERT_TRUE(order.ok()) << order.error().localizedDescription();
    // The array shows the order start script, page's own script, end script; all three wrote to
    // one array, so the page and these user scripts share their globals.
    EXPECT_EQ(order.value(), Value::dictionary({{"order", Value::array({Value("start"), Value("page"), Value("end")})},
                                                {"bodyAtStart", Value()},
                                                {"linkAtEnd", Value(true)}}));

    // Two messages from each frame. The frames may finish in either order, so the loop below sorts
    // them by content and frame instead of by position.
    ASSERT_TRUE(waitFor([&] { return handler->messages.size() >= 4; }));
    int fromMain = 0;
    int fromFrame = 0;
    bool sawHello = false;
    for (const auto& m : handler->messages) {
        EXPECT_EQ(m.name(), "native");
        EXPECT_TRUE(m.world()->isPageWorld());
        (m.frameInfo().isMainFrame() ? fromMain : fromFrame)++;
        // Only the page's greeting is a dictionary; every other body here is a string.
        if (m.body().isDictionary()) {
            sawHello = true;
            EXPECT_TRUE(m.frameInfo().isMainFrame());
            EXPECT_EQ(m.frameInfo().urlString(), "https://example.test/");
            // Types survive the trip: null becomes an empty Value, 1 stays equal to an integer and
            // 2.5 keeps its fraction.
            EXPECT_EQ(m.body(), Value::dictionary({{"kind", Value("hello")},
                                                   {"list", Value::array({Value(1), Value("a"), Value(), Value(2.5)})}}));
        }
        if (m.body() == Value("from frame")) EXPECT_FALSE(m.frameInfo().isMainFrame());
        if (m.body().stringValue().rfind("frame script", 0) == 0) {
            // typeof an array is "object". In the inner frame the script limited to the main frame
            // never made window.order, so there it is "undefined".
            EXPECT_EQ(m.body(), Value(m.frameInfo().isMainFrame() ? "frame script object" : "frame script undefined"));
        }
    }
    EXPECT_TRUE(sawHello);
    EXPECT_EQ(fromMain, 2);   // hello, frame script
    EXPECT_EQ(fromFrame, 2);  // from frame, frame script
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "commit", "finish"}));
    EXPECT_EQ(delegate->navigations.front(), delegate->navigations.back()) << "one navigation object throughout";
}

TEST_F(WebViewTest, PagesCannotForgeOrReachRemovedHandlers) {
    auto controller = configuration.userContentController();
    ASSERT_TRUE(controller->addScriptMessageHandler(handler, "native"));
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>page</p>"));
    // Posting to the engine's port directly, bypassing the frame information, is dropped.
    auto direct = evaluate(*webView,
                           "Object.keys(window.webkit.messageHandlers).length; "
                           "for (const k in window.webkit.messageHandlers) {} "
                           "window.webkit.messageHandlers['_native..native'].postMessage('forged'); 1");
    // Nothing in the script may throw, neither listing the handlers nor posting to the port; the
    // final 1 only gives it a plain result.
    ASSERT_TRUE(direct.ok()) << direct.error().localizedDescription();
    ASSERT_TRUE(evaluate(*webView, "window.webkit.messageHandlers.native.postMessage('real'); 1").ok());
    ASSERT_TRUE(waitFor([&] { return !handler->messages.empty(); }));
    // The forged message was posted before the real one, so if it were going to be delivered it
    // would be in the list by now.
    ASSERT_EQ(handler->messages.size(), 1u);
    EXPECT_EQ(handler->messages[0].body(), Value("real"));

    controller->removeScriptMessageHandlerForName("native");
    // Once the handler is removed, reaching for it may throw in the page. The catch keeps the
    // script going, since the test asks only whether a message arrives.
    evaluate(*webView, "try { window.webkit.messageHandlers.native.postMessage('late'); } catch (e) {} 1");
    evaluate(*webView, "1");  // one more round trip: a message would have arrived by now
    EXPECT_EQ(handler->messages.size(), 1u);
}

// In every frame: posts where it is to the handler "late" once that appears.
const char* kPostToLateHandler =
    "var lateTimer = setInterval(function() {"
    "  var late = window.webkit.messageHandlers.late;"
    "  if (!late) return;"
    "  clearInterval(lateTimer);"
    "  late.postMessage(window === window.top ? 'main' : 'frame');"
    "}, 10);";

TEST_F(WebViewTest, AHandlerAddedToALoadedPageReachesItsFramesAndGoesWhenRemoved) {
    struct Case {
        const char* what;
        std::shared_ptr<WKContentWorld> world;
    };
    const Case cases[] = {
        {"the page world", WKContentWorld::pageWorld()},
        {"a world of its own", WKContentWorld::worldWithName("late-measurement")},
    };
    auto controller = configuration.userContentController();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases share the fixture's controller. Without this the script of the first world
        // would be injected again into the page of the second.
        controller->removeAllUserScripts();
        // Not limited to the main frame: the inner frame has to start its own timer to post from
        // where it is.
        controller->addUserScript(WKUserScript(kPostToLateHandler, WKUserScriptInjectionTime::AtDocumentStart, false, c.world));
        auto late = std::make_shared<RecordingMessageHandler>();
        auto webView = makeWebView();
        ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>page</p><iframe srcdoc='<p>frame</p>'></iframe>"));
        // Evaluates in the case's world. A failure becomes the text "no answer", which equals none
        // of the expected values, so a poll goes on and an assertion prints something readable.
        auto inWorld = [&](const std::string& script) {
            auto result = evaluate(*webView, script, c.world);
            return result.ok() ? result.value() : Value("no answer");
        };
        // A srcdoc frame has its parent's origin, so the main frame's script may look into
        // frames[0] and both frames are read in one evaluation.
        const char* lateInBothFrames =
            "[typeof window.webkit.messageHandlers.late, typeof frames[0].webkit.messageHandlers.late]";
        ASSERT_EQ(inWorld(lateInBothFrames), Value::array({Value("undefined"), Value("undefined")}));

        // Added after the page has loaded: no new document is made, so the timers already running
        // in both frames can only find the handler if it is put into existing pages.
        ASSERT_TRUE(controller->addScriptMessageHandler(late, c.world, "late"));
        ASSERT_TRUE(waitFor([&] { return late->messages.size() >= 2; }));
        std::map<std::string, std::string> urlByBody;
        for (const auto& m : late->messages) {
            EXPECT_EQ(m.world(), c.world);
            EXPECT_EQ(m.frameInfo().isMainFrame(), m.body() == Value("main"));
            // Keyed by the body, so two messages from the same frame would leave a single entry
            // and fail the comparison below.
            urlByBody[m.body().stringValue()] = m.frameInfo().urlString();
        }
        EXPECT_EQ(urlByBody, (std::map<std::string, std::string>{{"main", "https://example.test/"}, {"frame", "about:srcdoc"}}));
        if (!c.world->isPageWorld()) {
            EXPECT_EQ(evaluate(*webView, "typeof window.webkit.messageHandlers.late").value(), Value("undefined"))
                << "the page's own scripts do not see another world's handler";
        }

        controller->removeScriptMessageHandlerForName("late", c.world);
        // Polled, because the removal has to travel to the web process before scripts there see
        // it.
        EXPECT_TRUE(waitFor([&] {
            return inWorld(lateInBothFrames) == Value::array({Value("undefined"), Value("undefined")});
        }));
        // Still two: each frame cleared its timer before posting, and the removal brought no
        // further message.
        EXPECT_EQ(late->messages.size(), 2u);
    }
}

TEST_F(WebViewTest, AWorldsOnlyHandlerGoesFromTheLoadedPageWhenRemoved) {
    auto world = WKContentWorld::worldWithName("handler-only");
    auto controller = configuration.userContentController();
    // No user script is added to this world, so the handler is the only thing that belongs to it
    // when it is taken away.
    ASSERT_TRUE(controller->addScriptMessageHandler(handler, world, "only"));
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>page</p>"));
    // After the removal window.webkit.messageHandlers itself must still be there. If reading it
    // threw, this would give "no answer" and the wait for "undefined" would run out.
    auto only = [&] {
        auto result = evaluate(*webView, "typeof window.webkit.messageHandlers.only", world);
        return result.ok() ? result.value() : Value("no answer");
    };
    ASSERT_EQ(only(), Value("object"));
    controller->removeScriptMessageHandlerForName("only", world);
    EXPECT_TRUE(waitFor([&] { return only() == Value("undefined"); }));
}

TEST_F(WebViewTest, EveryNavigationIsDecidedWithItsTypeAndCustomSchemesCanBeStopped) {
    // "about" is refused along with the two custom schemes, so that the about:blank case below
    // also leaves the page in place for the cases after it.
    delegate->policy = [](const WKNavigationAction& action) {
        auto scheme = action.request().url() ? action.request().url()->scheme() : std::nullopt;
        bool custom = scheme == "raru" || scheme == "consent" || scheme == "about";
        return custom ? WKNavigationActionPolicy::Cancel : WKNavigationActionPolicy::Allow;
    };
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<a id='link' href='consent://action?name=dismiss'>x</a>"
                                                 "<form id='form' action='raru://form/submit'><input name='q' value='v'></form>"));
    ASSERT_FALSE(delegate->decisions.empty());
    // The first decision belongs to the test's own load: decisions cover what the application asks
    // for as well as what the page does.
    EXPECT_EQ(delegate->decisions.front().type, WKNavigationType::Other) << "a load by the app";

    struct Case {
        const char* script;
        const char* url;
        WKNavigationType type;
    };
    const Case cases[] = {
        {"document.getElementById('link').click()", "consent://action?name=dismiss", WKNavigationType::LinkActivated},
        {"document.getElementById('form').submit()", "raru://form/submit?q=v", WKNavigationType::FormSubmitted},
        {"location.href = 'raru://host/contentSize?height=50'", "raru://host/contentSize?height=50", WKNavigationType::Other},
        {"location.href = 'about:blank'", "about:blank", WKNavigationType::Other},
    };
    for (const auto& c : cases) {
        // Taken anew for each script, so the decision examined is the one this script caused and
        // not the previous case's.
        size_t before = delegate->decisions.size();
        // The "; 1" replaces the script's own value, so that ok() speaks only of whether it ran.
        ASSERT_TRUE(evaluate(*webView, std::string(c.script) + "; 1").ok()) << c.script;
        ASSERT_TRUE(waitFor([&] { return delegate->decisions.size() > before; })) << c.script;
        EXPECT_EQ(delegate->decisions.back().url, c.url) << c.script;
        EXPECT_EQ(delegate->decisions.back().type, c.type) << c.script;
        EXPECT_FALSE(delegate->decisions.back().newWindow) << c.script;
    }
    // Inner frames are decided too: a frame pointed at a custom scheme.
    size_t before = delegate->decisions.size();
    ASSERT_TRUE(evaluate(*webView, "const f = document.createElement('iframe'); f.src = 'raru://frame/ping'; "
                                   "document.body.appendChild(f); 1").ok());
    ASSERT_TRUE(waitFor([&] { return delegate->decisions.size() > before; }));
    EXPECT_EQ(delegate->decisions.back().url, "raru://frame/ping");

    // The page stayed where it was: cancelled navigations went nowhere.
    auto url = evaluate(*webView, "location.href");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url.value(), Value("https://example.test/"));
    // The one finish is from the initial load; none of the cancelled navigations added another.
    EXPECT_EQ(delegate->count("finish"), 1);
}

TEST_F(WebViewTest, CancellingTheAppsOwnLoadLoadsNothing) {
    // Refuses everything, the application's load included.
    delegate->policy = [](const WKNavigationAction&) { return WKNavigationActionPolicy::Cancel; };
    auto webView = makeWebView();
    // Loaded directly instead of through loadAndWait, because this load never finishes and there
    // is only its decision to wait for.
    webView->loadHTMLString("<p>never</p>", URL::fromString("https://example.test/"));
    ASSERT_TRUE(waitFor([&] { return !delegate->decisions.empty(); }));
    // Give the engine a round trip to show anything it would still report.
    auto probe = evaluate(*webView, "1");
    EXPECT_FALSE(delegate->has("finish"));
    EXPECT_FALSE(delegate->has("commit"));
}

TEST_F(WebViewTest, ALoadReplacingAnotherEndsTheEarlierOneFirst) {
    auto webView = makeWebView();
    auto first = webView->loadHTMLString("<p>first</p>", URL::fromString("https://example.test/first"));
    auto second = webView->loadHTMLString("<p>second</p>", URL::fromString("https://example.test/second"));
    // Each load gets a navigation object of its own, even when it replaces one that has not begun;
    // the checks below tell the two loads apart by it.
    ASSERT_NE(first, second);
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); })) << ::testing::PrintToString(delegate->events);
    auto text = evaluate(*webView, "document.body.textContent");
    ASSERT_TRUE(text.ok()) << text.error().localizedDescription() << ::testing::PrintToString(delegate->events);
    EXPECT_EQ(text.value(), Value("second"));
    EXPECT_EQ(delegate->navigations.back(), second);
    // Once for two loads: the replaced one does not report that it finished.
    EXPECT_EQ(delegate->count("finish"), 1);
    // The delegate's two lists run in step: navigations[i] is the object that came with events[i].
    // The first load may be reported as ended, but none of its entries may begin with "start".
    for (size_t i = 0; i < delegate->events.size(); ++i) {
        if (delegate->navigations[i] == first) EXPECT_EQ(delegate->events[i].rfind("start", 0), std::string::npos)
            << "the replaced load never started: " << delegate->events[i];
    }
}

TEST_F(WebViewTest, OfLoadsAskedForInARowOnlyTheLastIsLoadedAndReported) {
    // `refuseFirst` adds a policy that cancels the first load. That makes sure a refusal of a load
    // already replaced does not stop the ones after it.
    struct Case {
        const char* what;
        int loads;
        bool refuseFirst;
    };
    const Case cases[] = {
        {"two", 2, false},
        {"eight", 8, false},
        {"eight, the first refused", 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh delegate for each case, set before makeWebView() hands it to the view: the
        // comparison of the whole event list needs a list that starts empty.
        delegate = std::make_shared<RecordingNavigationDelegate>();
        if (c.refuseFirst) {
            delegate->policy = [](const WKNavigationAction& action) {
                // The addresses end in /1 to /8, so this suffix matches the first load and no
                // other.
                return action.request().url() && action.request().url()->absoluteString().ends_with("/1")
                           ? WKNavigationActionPolicy::Cancel
                           : WKNavigationActionPolicy::Allow;
            };
        }
        auto webView = makeWebView();
        std::vector<std::shared_ptr<WKNavigation>> navigations;
        for (int i = 1; i <= c.loads; ++i)
            navigations.push_back(webView->loadHTMLString("<p>page " + std::to_string(i) + "</p>",
                                                          URL::fromString("https://example.test/" + std::to_string(i))));
        ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }, 20)) << ::testing::PrintToString(delegate->events);
        auto text = evaluate(*webView, "document.body.textContent");
        ASSERT_TRUE(text.ok()) << text.error().localizedDescription();
        // With eight loads the body must read "page 8"; an earlier page that won the race would
        // show its own number.
        EXPECT_EQ(text.value(), Value("page " + std::to_string(c.loads)));
        // Only the last load is heard of: its start, commit and finish.
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "commit", "finish"}));
        // Every event carries the navigation returned by the last call, so a caller can match
        // events to the load it kept.
        for (const auto& n : delegate->navigations) EXPECT_EQ(n, navigations.back());
    }
}

TEST_F(WebViewTest, ScriptResultsAndErrors) {
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>values</p>"));

    auto dict = evaluate(*webView, "({number: 42, text: 'x', list: [true, null, 2.5], nested: {a: 'b'}, none: undefined})");
    ASSERT_TRUE(dict.ok()) << dict.error().localizedDescription();
    // The property `none` is missing here on purpose: one whose value is undefined is left out of
    // the dictionary, whereas the null inside the list is kept as an empty Value.
    EXPECT_EQ(dict.value(), Value::dictionary({{"number", Value(42)},
                                               {"text", Value("x")},
                                               {"list", Value::array({Value(true), Value(), Value(2.5)})},
                                               {"nested", Value::dictionary({{"a", Value("b")}})}}));
    // Undefined as the whole result is a success with a null value, not an error, unlike the
    // function and the symbol below.
    auto undefinedResult = evaluate(*webView, "undefined");
    ASSERT_TRUE(undefinedResult.ok());
    EXPECT_TRUE(undefinedResult.value().isNull());

    // In the WKError domain 4 means that the script threw and 5 that its result has a type that
    // cannot be passed on. The message part is checked only for 4 and is empty for the others.
    struct Case {
        const char* script;
        int code;
        const char* messagePart;
    };
    const Case cases[] = {
        {"missingFunction()", 4, "missingFunction"},
        {"throw new Error('thrown on purpose')", 4, "Error: thrown on purpose"},
        {"(function() {})", 5, ""},
        {"Symbol('s')", 5, ""},
    };
    for (const auto& c : cases) {
        auto result = evaluate(*webView, c.script);
        ASSERT_FALSE(result.ok()) << c.script;
        EXPECT_EQ(result.error().domain(), kWKErrorDomain) << c.script;
        EXPECT_EQ(result.error().code(), c.code) << c.script << ": " << result.error().localizedDescription();
        if (c.code == 4) {
            // Looked up through a pointer, because at() would throw on a missing key; this way the
            // assertion below reports it together with the script.
            const Value* message = result.error().userInfo().count(kWKJavaScriptExceptionMessageErrorKey)
                                       ? &result.error().userInfo().at(kWKJavaScriptExceptionMessageErrorKey)
                                       : nullptr;
            ASSERT_NE(message, nullptr) << c.script;
            EXPECT_NE(message->stringValue().find(c.messagePart), std::string::npos) << message->stringValue();
            EXPECT_NE(result.error().localizedDescription().find(c.messagePart), std::string::npos)
                << result.error().localizedDescription();
        }
    }
    // The page still answers after errors.
    auto after = evaluate(*webView, "1 + 1");
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value(), Value(2));
}

// No panel of the application's shows them: nothing waits for an answer.
TEST_F(WebViewTest, APagesAlertConfirmAndPromptReturnAtOnce) {
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>dialogs</p>"));
    // String() makes alert's undefined a text, so that it can be told from prompt's null. The
    // others answer as if cancelled: false for confirm, and null for prompt, not its default 'd'.
    auto answers = evaluate(*webView, "[String(alert('a')), confirm('b'), prompt('c', 'd')]");
    ASSERT_TRUE(answers.ok()) << answers.error().localizedDescription();
    EXPECT_EQ(answers.value(), Value::array({Value("undefined"), Value(false), Value()}));
}

TEST_F(WebViewTest, AsyncCallsBindArgumentsAndAwaitPromises) {
    auto webView = makeWebView();
    // Defined by the page itself, so the call below shows that these function bodies run among the
    // page's own globals.
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<script>function VIRA_double(x) { return {doubled: x * 2}; }</script>"));

    // `body` is the inside of a function and the arguments are its named parameters. With a = 40
    // and b = "xy" the first case gives 40 + 2 = 42, after its promise has settled.
    struct Case {
        const char* body;
        Value::Dictionary arguments;
        Value expected;
    };
    // A date is given in seconds and read by the page in milliseconds, so 1.5 becomes 1500. A body
    // with no return gives a null value and still succeeds. The text with a quotation mark shows
    // that arguments arrive as values, whatever characters they hold.
    const Case cases[] = {
        {"return new Promise(resolve => setTimeout(() => resolve(a + b.length), 5));",
         {{"a", Value(40)}, {"b", Value("xy")}}, Value(42)},
        {"return VIRA_double(x);", {{"x", Value(21)}}, Value::dictionary({{"doubled", Value(42)}})},
        {"return {echo: x};",
         {{"x", Value::dictionary({{"list", Value::array({Value("q\"uote"), Value(), Value(false)})}})}},
         Value::dictionary({{"echo", Value::dictionary({{"list", Value::array({Value("q\"uote"), Value(), Value(false)})}})}})},
        {"return when instanceof Date && when.getTime();", {{"when", Value::date(1.5)}}, Value(1500)},
        {"const r = await Promise.resolve(3); return r * 2;", {}, Value(6)},
        {"let x = 1;", {}, Value()},
    };
    for (const auto& c : cases) {
        auto result = callAsync(*webView, c.body, c.arguments);
        ASSERT_TRUE(result.ok()) << c.body << ": " << result.error().localizedDescription();
        EXPECT_EQ(result.value(), c.expected) << c.body << " gave " << result.value().description();
    }

    // A rejected promise is reported like a thrown exception: code 4, with the error's message in
    // the description.
    auto rejected = callAsync(*webView, "return Promise.reject(new Error('refused'));", {});
    ASSERT_FALSE(rejected.ok());
    EXPECT_EQ(rejected.error().code(), 4);
    EXPECT_NE(rejected.error().localizedDescription().find("refused"), std::string::npos);

    // Argument names become parameter names, so a name that is no identifier makes the call fail
    // before the body has any effect.
    auto badName = callAsync(*webView, "return 1;", {{"not an identifier", Value(1)}});
    ASSERT_FALSE(badName.ok());
    // This name would close the parameter list and the function if it were pasted into source
    // text, and then run code of its own.
    auto injection = callAsync(*webView, "return 1;", {{"a){}; window.hacked = 1; (function(b", Value(1)}});
    ASSERT_FALSE(injection.ok());
    // The failure alone would not show that nothing ran, so the page is asked whether the global
    // was ever set.
    auto hacked = evaluate(*webView, "typeof window.hacked");
    ASSERT_TRUE(hacked.ok());
    EXPECT_EQ(hacked.value(), Value("undefined"));
    // Bytes have no counterpart among the argument types here, and the refusal uses the same code
    // as a result that cannot be passed on.
    auto data = callAsync(*webView, "return 1;", {{"bytes", Value::data({1})}});
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().code(), 5);

    // Frames other than the main one are refused.
    auto inner = WKFrameInfo::withURLString(false, "about:srcdoc");
    std::optional<Result<Value>> innerResult;
    // The third argument names the frame; the other calls in these tests pass null for the main
    // one. The completion writes to a local of the test, so the test has to wait for it before it
    // may return.
    webView->callAsyncJavaScript("return 1;", {}, &inner, nullptr, [&](Result<Value> r) { innerResult.emplace(r); });
    EXPECT_FALSE(innerResult.has_value()) << "completions never run inside the call";
    ASSERT_TRUE(waitFor([&] { return innerResult.has_value(); }));
    EXPECT_FALSE(innerResult->ok());
}

TEST_F(WebViewTest, ContentWorldsKeepTheirGlobalsAndHandlersApart) {
    auto world = WKContentWorld::worldWithName("isolated");
    // Asking twice for one name gives the same object, so worlds can be compared by pointer, as
    // the message check below does.
    EXPECT_EQ(world, WKContentWorld::worldWithName("isolated"));
    EXPECT_NE(world, WKContentWorld::pageWorld());
    auto controller = configuration.userContentController();
    controller->addUserScript(WKUserScript("window.secret = 'world only';", WKUserScriptInjectionTime::AtDocumentStart,
                                           true, world));
    auto worldHandler = std::make_shared<RecordingMessageHandler>();
    ASSERT_TRUE(controller->addScriptMessageHandler(worldHandler, world, "isolatedChannel"));
    ASSERT_TRUE(controller->addScriptMessageHandler(handler, "pageChannel"));
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<script>window.pageGlobal = 'page';</script>"));

    auto fromPage = evaluate(*webView, "[typeof window.secret, typeof window.webkit.messageHandlers.isolatedChannel, "
                                       "typeof window.webkit.messageHandlers.pageChannel]");
    ASSERT_TRUE(fromPage.ok());
    // Neither the world's variable nor its handler is visible to the page, while the page's own
    // handler is, so the first two results are not just a missing window.webkit.
    EXPECT_EQ(fromPage.value(), Value::array({Value("undefined"), Value("undefined"), Value("object")}));

    std::optional<Result<Value>> inWorld;
    webView->evaluateJavaScript("[window.secret, typeof window.pageGlobal]", nullptr, world,
                                [&](Result<Value> r) { inWorld.emplace(r); });
    ASSERT_TRUE(waitFor([&] { return inWorld.has_value(); }));
    ASSERT_TRUE(inWorld->ok());
    // The opposite direction: the world sees what its own start script set, but not the global
    // that the page's script made.
    EXPECT_EQ(inWorld->value(), Value::array({Value("world only"), Value("undefined")}));

    // `n` is bound from the arguments and used inside the world, so arguments work outside the
    // page world too. The message has to name the world it came from.
    auto posted = callAsync(*webView, "window.webkit.messageHandlers.isolatedChannel.postMessage({n: n}); return 1;",
                            {{"n", Value(7)}}, world);
    ASSERT_TRUE(posted.ok()) << posted.error().localizedDescription();
    ASSERT_TRUE(waitFor([&] { return !worldHandler->messages.empty(); }));
    EXPECT_EQ(worldHandler->messages[0].world(), world);
    EXPECT_EQ(worldHandler->messages[0].body(), Value::dictionary({{"n", Value(7)}}));
    // The page's handler shares the controller but hears nothing of a message sent in the other
    // world.
    EXPECT_TRUE(handler->messages.empty());
}

// Records the page's size at every resize event and its visibility at every change.
const char* kGeometryPage =
    "<body style='margin:0'><div id='d' style='width:100%;height:100%'></div>"
    "<script>window.sizes = []; window.visibility = [];"
    "addEventListener('resize', () => sizes.push([innerWidth, innerHeight]));"
    "document.addEventListener('visibilitychange', () => visibility.push(document.visibilityState));"
    "</script></body>";

// A change of frame or visibility reaches the page some time after the call that made it, so the
// answer is asked for again until it matches. A failed evaluation counts as not yet, and false
// means that the wait ran out.
bool pageAnswers(WKWebView& webView, const std::string& script, const Value& expected) {
    return waitFor([&] {
        auto result = evaluate(webView, script);
        return result.ok() && result.value() == expected;
    });
}

// Null until the first resize event, so it cannot match an expected size before the page has
// really heard of one.
const char* kLastResize = "sizes.length ? sizes[sizes.length - 1] : null";

TEST_F(WebViewTest, LayoutFollowsTheFrameInAWindow) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 400, 800));
    auto container = UIView::make(CGRectMake(0, 100, 400, 600));
    window->addSubview(container);
    auto webView = makeWebView(CGRectMake(10, 20, 320, 50));
    container->addSubview(webView);
    ASSERT_TRUE(loadAndWait(*webView, *delegate, kGeometryPage));
    // Read once without polling: the page was loaded at the view's size, so it never had another.
    // The element's 100% width shows that the layout uses that size and not only the window
    // properties.
    auto size = evaluate(*webView, "[innerWidth, innerHeight, document.getElementById('d').offsetWidth, "
                                   "document.visibilityState]");
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size.value(), Value::array({Value(320), Value(50), Value(320), Value("visible")}));

    webView->setFrame(CGRectMake(0, 0, 200, 80));
    // The view's own frame changes at once; only the page lags behind.
    EXPECT_EQ(webView->frame().size.width, 200);
    EXPECT_TRUE(pageAnswers(*webView, kLastResize, Value::array({Value(200), Value(80)})));
    // The viewport is the bounds: a transform scales the view, not the page's layout.
    webView->setTransform(CGAffineTransformMakeScale(2, 2));
    // At a scale of 2 these bounds cover 300 x 120 points on the screen. The page must still be
    // told 150 x 60, so a size taken from the frame would fail here.
    webView->setBounds(CGRectMake(0, 0, 150, 60));
    EXPECT_TRUE(pageAnswers(*webView, kLastResize, Value::array({Value(150), Value(60)})));
    EXPECT_EQ(evaluate(*webView, "innerWidth").value(), Value(150));
}

TEST_F(WebViewTest, ThePageIsVisibleWhileTheViewIsShownInAWindow) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 400, 800));
    auto first = UIView::make(CGRectMake(0, 0, 400, 400));
    auto second = UIView::make(CGRectMake(0, 400, 400, 400));
    auto detached = UIView::make(CGRectMake(0, 0, 400, 400));
    window->addSubview(first);
    window->addSubview(second);
    auto webView = makeWebView(CGRectMake(0, 0, 320, 50));
    first->addSubview(webView);
    ASSERT_TRUE(loadAndWait(*webView, *delegate, kGeometryPage));
    const char* state = "document.visibilityState";

    // The steps build on each other: each starts from where the one before left the view, so their
    // order is part of the test.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* expected;
    };
    const Step steps[] = {
        {"hidden", [&] { webView->setHidden(true); }, "hidden"},
        {"shown again", [&] { webView->setHidden(false); }, "visible"},
        {"moved to another superview of the window", [&] { second->addSubview(webView); }, "visible"},
        {"removed from its superview", [&] { webView->removeFromSuperview(); }, "hidden"},
        {"in a view outside any window", [&] { detached->addSubview(webView); }, "hidden"},
        {"that view put into the window", [&] { window->addSubview(detached); }, "visible"},
        {"hidden while out of a window", [&] { detached->removeFromSuperview(); webView->setHidden(true); }, "hidden"},
        {"into a window while hidden", [&] { window->addSubview(detached); }, "hidden"},
        {"shown in the window", [&] { webView->setHidden(false); }, "visible"},
    };
    // The event is a task the page queues once its state has changed, and its listener reads the
    // state when it runs: each step waits until the page has heard its change, or a late listener
    // would record the next step's state.
    const char* stateAndLastHeard = "[document.visibilityState, visibility[visibility.length - 1]]";
    for (const auto& step : steps) {
        step.change();
        // Where a step changes nothing, as in the move between two superviews, the last event
        // heard is still the earlier "visible" and the pair matches as well.
        EXPECT_TRUE(pageAnswers(*webView, stateAndLastHeard, Value::array({Value(step.expected), Value(step.expected)})))
            << step.what;
    }
    // The page heard every change once; duplicates would mean a window mapped twice.
    auto heard = evaluate(*webView, "visibility.join(' ')");
    ASSERT_TRUE(heard.ok());
    // Six events for nine steps: the move between superviews, the move into the detached view and
    // the return to the window while hidden leave the state as it was and must stay silent.
    EXPECT_EQ(heard.value(), Value("hidden visible hidden visible hidden visible"));

    // A hidden page keeps running.
    webView->setHidden(true);
    ASSERT_TRUE(pageAnswers(*webView, state, Value("hidden")));
    // The body awaits a timer, so the answer comes only if the hidden page's event loop goes on
    // and not merely because a script can still be evaluated.
    auto stillRuns = callAsync(*webView, "return await new Promise(r => setTimeout(() => r('ran'), 10));", {});
    ASSERT_TRUE(stillRuns.ok());
    EXPECT_EQ(stillRuns.value(), Value("ran"));
}

TEST_F(WebViewTest, OutOfAWindowThePageIsHiddenButLaidOutAtTheFrame) {
    auto webView = makeWebView(CGRectMake(0, 0, 320, 50));
    ASSERT_TRUE(loadAndWait(*webView, *delegate, kGeometryPage));
    auto initial = evaluate(*webView, "[innerWidth, innerHeight, document.visibilityState]");
    ASSERT_TRUE(initial.ok());
    // Without a window the page counts as hidden, but its layout already has the view's size and
    // not some default.
    EXPECT_EQ(initial.value(), Value::array({Value(320), Value(50), Value("hidden")}));

    webView->setFrame(CGRectMake(0, 0, 200, 80));
    // The size is read directly and not through the resize listener, because the event itself is
    // held back while the page is hidden.
    EXPECT_TRUE(pageAnswers(*webView, "[innerWidth, innerHeight]", Value::array({Value(200), Value(80)})));
    // Shown, the page gets the resize it missed while hidden, at the size it has now.
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 400, 800));
    window->addSubview(webView);
    EXPECT_TRUE(pageAnswers(*webView, kLastResize, Value::array({Value(200), Value(80)})));
    EXPECT_EQ(evaluate(*webView, "document.visibilityState").value(), Value("visible"));
}

TEST_F(WebViewTest, LoadingPropertiesAreObservable) {
    auto webView = makeWebView();
    std::vector<Value> titles;
    std::vector<Value> loading;
    double maxProgress = 0;
    // The New option asks for the new value in each change, which is why newValue can be
    // dereferenced. The callbacks write to locals of this test.
    auto t = webView->observe("title", KeyValueObservingOptions::New,
                              [&](const KeyValueChange& c) { titles.push_back(*c.newValue); });
    auto l = webView->observe("loading", KeyValueObservingOptions::New,
                              [&](const KeyValueChange& c) { loading.push_back(*c.newValue); });
    // Keeps the highest value seen, so a reset to a lower progress around the load cannot spoil
    // the check.
    auto p = webView->observe("estimatedProgress", KeyValueObservingOptions::New,
                              [&](const KeyValueChange& c) { maxProgress = std::max(maxProgress, c.newValue->doubleValue()); });
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<title>First title</title>", "https://example.test/page"));
    // Waits for both, since the title and the end of loading are announced separately and either
    // may come after the load's finish.
    ASSERT_TRUE(waitFor([&] { return !webView->isLoading() && webView->title() == "First title"; }));
    EXPECT_EQ(titles.back(), Value("First title"));
    ASSERT_FALSE(loading.empty());
    // The load turns the property on with its first change and off with its last; changes between
    // the two are not ruled out.
    EXPECT_EQ(loading.front(), Value(true));
    EXPECT_EQ(loading.back(), Value(false));
    EXPECT_DOUBLE_EQ(maxProgress, 1.0);
    ASSERT_TRUE(webView->URL().has_value());
    EXPECT_EQ(webView->URL()->absoluteString(), "https://example.test/page");
    // Under its key the address is a plain string, while the accessor gives an optional URL
    // object.
    EXPECT_EQ(webView->valueForKey("URL"), Value("https://example.test/page"));

    // A title set by script, with no load going on, has to reach both the property and its
    // observers.
    ASSERT_TRUE(evaluate(*webView, "document.title = 'Changed'; 1").ok());
    ASSERT_TRUE(waitFor([&] { return webView->title() == "Changed"; }));
    EXPECT_EQ(titles.back(), Value("Changed"));
}

TEST_F(WebViewTest, CustomUserAgentReachesThePage) {
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>agent</p>"));
    // The engine's own text is kept to compare with that of another view at the end of the test.
    auto own = evaluate(*webView, "navigator.userAgent");
    ASSERT_TRUE(own.ok());
    EXPECT_FALSE(own.value().stringValue().empty());

    webView->setCustomUserAgent("TestAgent/1.0 (web view test)");
    EXPECT_EQ(webView->customUserAgent(), "TestAgent/1.0 (web view test)");
    // Loaded again after the agent was set, so that the page asked below is one loaded under the
    // new name.
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>agent</p>"));
    auto custom = evaluate(*webView, "navigator.userAgent");
    ASSERT_TRUE(custom.ok());
    EXPECT_EQ(custom.value(), Value("TestAgent/1.0 (web view test)"));

    // Another web view keeps the engine's own agent.
    auto other = makeWebView();
    auto otherDelegate = std::make_shared<RecordingNavigationDelegate>();
    // Replaces the shared delegate that makeWebView() installed; loadAndWait must watch the events
    // of this view and not those of the first.
    other->setNavigationDelegate(otherDelegate);
    ASSERT_TRUE(loadAndWait(*other, *otherDelegate, "<p>agent</p>"));
    auto otherAgent = evaluate(*other, "navigator.userAgent");
    ASSERT_TRUE(otherAgent.ok());
    EXPECT_EQ(otherAgent.value(), own.value());
}

// Answers requests for new windows in the two possible ways, chosen by `create`, and records each
// requested address. It holds the view it made, and that view's delegate, so a test can follow the
// opened page.
class NewWindowDelegate : public WKUIDelegate {
public:
    bool create = true;
    std::vector<std::string> requests;
    std::shared_ptr<WKWebView> created;
    std::shared_ptr<RecordingNavigationDelegate> createdDelegate = std::make_shared<RecordingNavigationDelegate>();

    std::shared_ptr<WKWebView> webViewCreateWebViewWithConfiguration(WKWebView&, const WKWebViewConfiguration& configuration,
                                                                     const WKNavigationAction& action) override {
        requests.push_back(action.request().url() ? action.request().url()->absoluteString() : "");
        EXPECT_TRUE(action.targetsNewWindow());
        // Returning null refuses the window, and the page's window.open() then gives null.
        if (!create) return nullptr;
        // Made from the configuration passed with the request and not from one of the delegate's
        // own: it is the opener's side that describes the new window.
        created = WKWebView::make(CGRectMake(0, 0, 100, 100), configuration);
        // Set before the view is returned, so that no event of the opened page is missed.
        created->setNavigationDelegate(createdDelegate);
        return created;
    }
};

TEST_F(WebViewTest, NewWindowRequestsGoToTheUIDelegate) {
    // No person's click precedes window.open() in these tests, and without this preference such a
    // call would be blocked before it reached the delegate.
    configuration.preferences().javaScriptCanOpenWindowsAutomatically = true;
    auto ui = std::make_shared<NewWindowDelegate>();
    auto webView = makeWebView();
    webView->setUIDelegate(ui);
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>opener</p>"));

    ui->create = false;
    // The comparison with null is made in the page, because the answer of window.open() is given
    // while the script is still running.
    auto refused = evaluate(*webView, "window.open('about:blank#refused') === null");
    ASSERT_TRUE(waitFor([&] { return ui->requests.size() == 1; }));
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused.value(), Value(true));
    EXPECT_EQ(ui->requests[0], "about:blank#refused");

    ui->create = true;
    // The trailing 1 keeps the window object from being the script's result; objects of that kind
    // are not what evaluations are meant to carry back.
    ASSERT_TRUE(evaluate(*webView, "window.open('about:blank#opened'); 1").ok());
    ASSERT_TRUE(waitFor([&] { return ui->created && ui->createdDelegate->has("finish"); }));
    EXPECT_EQ(ui->requests.back(), "about:blank#opened");
}

class ReleasingDelegate : public RecordingNavigationDelegate {
public:
    // Meant to be the only strong reference to the view, so clearing it in the callback ends the
    // view there.
    std::shared_ptr<WKWebView> webView;
    void webViewDidFinishNavigation(WKWebView& view, const std::shared_ptr<WKNavigation>& n) override {
        // The base class records the event first, because `view` must not be used once the
        // reference has been dropped.
        RecordingNavigationDelegate::webViewDidFinishNavigation(view, n);
        webView.reset();  // the last reference goes inside the engine's own signal
    }
};

TEST_F(WebViewTest, ADelegateMayReleaseItsWebViewFromACallback) {
    auto releasing = std::make_shared<ReleasingDelegate>();
    releasing->webView = WKWebView::make(CGRectMake(0, 0, 100, 100), configuration);
    // Observes the view without keeping it alive. After the callback it must have expired, which
    // shows that the engine's side did not hold on to it either.
    std::weak_ptr<WKWebView> weak = releasing->webView;
    releasing->webView->setNavigationDelegate(releasing);
    // Loaded directly and not through loadAndWait, so that no helper has a reference to a view
    // that is gone by the time it finishes.
    releasing->webView->loadHTMLString("<p>bye</p>", URL::fromString("https://example.test/"));
    ASSERT_TRUE(waitFor([&] { return releasing->has("finish"); }));
    EXPECT_TRUE(weak.expired());
    // The loop goes on working with other web views.
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>still fine</p>"));
}

TEST_F(WebViewTest, ReleasingAWebViewStillCompletesItsScripts) {
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>short life</p>"));
    std::optional<Result<Value>> result;
    // The promise has no way to settle, so its completion can only come from the view's end. It
    // writes to a local, and the wait below keeps that local alive until it has run.
    webView->callAsyncJavaScript("return new Promise(() => {});", {}, nullptr, nullptr,
                                 [&](Result<Value> r) { result.emplace(std::move(r)); });
    webView.reset();
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok()) << "a promise that never settles cannot have a value";
    EXPECT_EQ(result->error().domain(), kWKErrorDomain);
    // In the WKError domain 3 means that the web view was invalidated, as distinct from 2, the end
    // of its process.
    EXPECT_EQ(result->error().code(), 3);
}

TEST_F(WebViewTest, EachWebViewHasItsOwnWebProcessButANewWindowSharesItsOpeners) {
    // Two views with one configuration: ending the process of one leaves the other's page alive.
    auto first = makeWebView();
    ASSERT_TRUE(loadAndWait(*first, *delegate, "<p>first</p>"));
    auto second = WKWebView::make(CGRectMake(0, 0, 320, 50), configuration);
    // A delegate of its own, since the test has to see which of the two views is told of the end.
    auto secondDelegate = std::make_shared<RecordingNavigationDelegate>();
    second->setNavigationDelegate(secondDelegate);
    ASSERT_TRUE(loadAndWait(*second, *secondDelegate, "<p>second</p>"));

    second->terminateWebContentProcess();
    ASSERT_TRUE(waitFor([&] { return secondDelegate->has("terminate"); }));
    // An answer from the first page is stronger than a missing event: its process is running and
    // still holds the same document.
    auto alive = evaluate(*first, "document.body.textContent");
    ASSERT_TRUE(alive.ok());
    EXPECT_EQ(alive.value(), Value("first"));
    EXPECT_FALSE(delegate->has("terminate"));

    // The engine keeps a page's new window in the opener's process: they end together.
    configuration.preferences().javaScriptCanOpenWindowsAutomatically = true;
    auto ui = std::make_shared<NewWindowDelegate>();
    auto opener = makeWebView();
    opener->setUIDelegate(ui);
    ASSERT_TRUE(loadAndWait(*opener, *delegate, "<p>opener</p>"));
    ASSERT_TRUE(evaluate(*opener, "window.open('about:blank#opened'); 1").ok());
    ASSERT_TRUE(waitFor([&] { return ui->created && ui->createdDelegate->has("finish"); }));
    // Ended through the new window, not through the opener, so the opener's report below can come
    // only from sharing that process.
    ui->created->terminateWebContentProcess();
    ASSERT_TRUE(waitFor([&] { return ui->createdDelegate->has("terminate"); }));
    // This delegate had recorded no terminate when it was checked above, so the event belongs to
    // the second half of the test.
    EXPECT_TRUE(waitFor([&] { return delegate->has("terminate"); }));
}

TEST_F(WebViewTest, AnEndedWebProcessIsReportedAndLaterViewsStillWork) {
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>doomed</p>"));
    // A promise never settled, a script that keeps the page busy, and one the page has not run
    // yet because of it (sent after it, so that it cannot run first however busy the machine).
    std::optional<Result<Value>> pending, spinning;
    // The resolver is stored in a global to keep the promise reachable: one that could be
    // collected might fail for that reason before the process ends.
    webView->callAsyncJavaScript("return new Promise(r => { window.kept = r; });", {}, nullptr, nullptr,
                                 [&](Result<Value> r) { pending.emplace(std::move(r)); });
    // From here on the page's script thread never comes free, so the call after this one waits in
    // the queue.
    webView->evaluateJavaScript("for (;;) {}", [&](Result<Value> r) { spinning.emplace(std::move(r)); });
    std::optional<Result<Value>> queued;
    webView->evaluateJavaScript("'never'", [&](Result<Value> r) { queued.emplace(std::move(r)); });
    // Ended from the run loop, as the application ends it: there the engine fails the calls
    // before it tells of the end.
    DispatchQueue::main()->async([webView] { webView->terminateWebContentProcess(); });
    // The report of the end and the three completions are all awaited, whatever order they come
    // in; the completions write to locals of this test and must have run before it returns.
    ASSERT_TRUE(waitFor([&] { return delegate->has("terminate") && pending && spinning && queued; }));
    // All three calls fail alike, whether they were waiting for a promise, in the middle of
    // running or not begun.
    for (const auto* call : {&*pending, &*spinning, &*queued}) {
        ASSERT_FALSE(call->ok());
        EXPECT_EQ(call->error().domain(), kWKErrorDomain);
        // 2 in the WKError domain stands for the end of the web content process.
        EXPECT_EQ(call->error().code(), 2) << call->error().localizedDescription();
    }

    // A new view from the same configuration, to show that the ended process left nothing behind
    // in what the views share.
    auto fresh = makeWebView();
    auto freshDelegate = std::make_shared<RecordingNavigationDelegate>();
    fresh->setNavigationDelegate(freshDelegate);
    ASSERT_TRUE(loadAndWait(*fresh, *freshDelegate, "<p>after</p>"));
    auto answer = evaluate(*fresh, "document.body.textContent");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), Value("after"));
}

// Nothing touches these pages, so the engine never asks their processes whether they answer: the
// view's own probe does, every few seconds. These run on real time, as the web process does.
TEST_F(WebViewTest, AWebProcessLoopingWhileNobodyTouchesItsPageIsEndedAndTheOthersGoOn) {
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>spin</p>"));
    auto other = makeWebView();
    auto otherDelegate = std::make_shared<RecordingNavigationDelegate>();
    other->setNavigationDelegate(otherDelegate);
    ASSERT_TRUE(loadAndWait(*other, *otherDelegate, "<p>other</p>"));

    // The call that loops is the one left waiting, so that no answer can come before the loop
    // starts, however busy the machine. Outlives a failed test: the view may answer after it.
    auto stuck = std::make_shared<std::optional<Result<Value>>>();
    // The lambda holds the shared pointer by value, so a late answer writes to memory that still
    // exists, even after an assertion has left the test.
    webView->evaluateJavaScript("for (;;) {}", [stuck](Result<Value> r) { stuck->emplace(std::move(r)); });
    // The other page answers while the first one loops, which it could not do if the two shared a
    // process.
    auto meanwhile = evaluate(*other, "document.body.textContent");
    ASSERT_TRUE(meanwhile.ok());
    EXPECT_EQ(meanwhile.value(), Value("other"));
    // Two rounds and the grace, some 9 s; the bound leaves room for a loaded machine.
    ASSERT_TRUE(waitFor([&] { return delegate->has("terminate"); }, 60));
    // The call and the terminate event are waited for one after the other, as no order between
    // them is promised here.
    ASSERT_TRUE(waitFor([&] { return stuck->has_value(); }));
    ASSERT_FALSE((*stuck)->ok());
    EXPECT_EQ((*stuck)->error().code(), 2) << (*stuck)->error().localizedDescription();
    EXPECT_FALSE(otherDelegate->has("terminate"));
    // The view that lost its process loads again and gets a working page, so being ended is not
    // final for a view.
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>next</p>"));
    EXPECT_EQ(evaluate(*webView, "document.body.textContent").value(), Value("next"));
}

TEST_F(WebViewTest, APageBusyForLessThanTheGraceKeepsItsProcess) {
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>busy</p>"));
    // Longer than two rounds, so a probe goes unanswered, and shorter than the grace.
    auto busy = evaluate(*webView, "const end = Date.now() + 4500; while (Date.now() < end) {} 'done'");
    // The script keeps its page busy for 4500 ms and then returns normally. A process ended
    // meanwhile would show here as a failed call.
    ASSERT_TRUE(busy.ok()) << busy.error().localizedDescription();
    EXPECT_EQ(busy.value(), Value("done"));
    // Past the end of any grace begun while it was busy.
    EXPECT_FALSE(waitFor([&] { return delegate->has("terminate"); }, 6));
    // The same document is still there, so the process was not quietly replaced.
    EXPECT_EQ(evaluate(*webView, "document.body.textContent").value(), Value("busy"));
}

TEST_F(WebViewTest, PagesAreProbedOnlyWhileTheirViewHasAPageInARunningProcess) {
    // The state is one for the whole program and not for a view, so this also requires that views
    // of earlier tests are gone.
    ASSERT_FALSE(web::ProcessProbe::roundsRunning());
    auto webView = makeWebView();
    // A view without a page does not start the rounds; the first load does.
    EXPECT_FALSE(web::ProcessProbe::roundsRunning());
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>probed</p>"));
    EXPECT_TRUE(web::ProcessProbe::roundsRunning());
    webView->terminateWebContentProcess();
    ASSERT_TRUE(waitFor([&] { return delegate->has("terminate"); }));
    // Checked without waiting: once the end has been reported, the rounds have already stopped.
    EXPECT_FALSE(web::ProcessProbe::roundsRunning());
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>probed again</p>"));
    EXPECT_TRUE(web::ProcessProbe::roundsRunning());
    webView.reset();
    // Releasing the last view with a page stops the rounds at once, before the run loop gets
    // another turn.
    EXPECT_FALSE(web::ProcessProbe::roundsRunning());
}

// The engine's web processes among this program's children.
std::set<pid_t> webProcesses() {
    std::set<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Processes are the entries of /proc whose names are all digits; the others describe the
        // system.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat;
        // A process can end between the listing and this read. The line then stays empty, no ')'
        // is found, and the entry is skipped.
        std::getline(std::ifstream(entry.path() / "stat"), stat);
        // "pid (comm) state ppid ...": the name may hold spaces, the last ')' ends it.
        const auto close = stat.rfind(')');
        // Linux keeps only 15 characters of a process name, so the engine's 16-letter
        // WebKitWebProcess appears without its last letter.
        if (close == std::string::npos || stat.find("(WebKitWebProces)") == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        // Reading starts after the name: from "123 (WebKitWebProces) S 77 ..." it takes the state
        // S and the parent 77. Only children of this program count, so those of test programs
        // running beside it are left alone.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid()) {
            found.insert(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

// Holds a process stopped for its lifetime, as a machine too busy to run it would.
class Stopped {
public:
    // SIGSTOP cannot be caught or ignored, so the process needs no part in being held.
    explicit Stopped(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    // In a destructor, so the process goes on even when a failed assertion leaves the block early;
    // a stopped process would otherwise stay behind.
    ~Stopped() { ::kill(pid_, SIGCONT); }
    // Not copyable: the end of a copy would wake the process while the original is still meant to
    // hold it.
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

private:
    pid_t pid_;
};

TEST_F(WebViewTest, AWebProcessSlowToStartIsWaitedForNotEnded) {
    // Processes of earlier tests may still be listed, so the new one is found as the difference
    // from this set.
    const std::set<pid_t> before = webProcesses();
    auto webView = makeWebView();
    // Does not wait for the load, since the process has to be caught while it is still starting.
    webView->loadHTMLString("<p>late but whole</p>", URL::fromString("https://example.test/"));
    pid_t started = 0;
    ASSERT_TRUE(waitFor([&] {
        for (pid_t pid : webProcesses())
            if (!before.count(pid)) started = pid;
        return started != 0;
    }));
    {
        Stopped held(started);
        // Confirms that the process was stopped in time. Had the load already started, the test
        // would no longer be about a slow start.
        ASSERT_FALSE(delegate->has("start")) << "the process answered before it could be held";
        // Longer than the engine takes to call the process unresponsive and the grace after it.
        RunLoop::main().runFor(12);
    }
    // Either outcome ends the wait, so an ended process fails the next check directly instead of
    // through a timeout.
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish") || delegate->has("terminate"); }));
    EXPECT_FALSE(delegate->has("terminate"));
    auto text = evaluate(*webView, "document.body.textContent");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), Value("late but whole"));
}

// A machine too busy to give a page's process a turn leaves it silent without its running: its
// page is slow, not stuck, and keeps its process however long the wait.
TEST_F(WebViewTest, AWebProcessGivenNoTurnToRunKeepsItsPage) {
    const std::set<pid_t> before = webProcesses();
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>waiting its turn</p>"));
    std::set<pid_t> started;
    // One look is enough here, unlike in the test above: the page has loaded, so its process is
    // known to exist.
    for (pid_t pid : webProcesses())
        if (!before.count(pid)) started.insert(pid);
    // Exactly one new process, or it would be unclear which of them runs the page that is to be
    // held.
    ASSERT_EQ(started.size(), 1u);
    {
        Stopped held(*started.begin());
        // Longer than two rounds and the grace after them, as the wall counts.
        RunLoop::main().runFor(12);
    }
    // Asked after the block has let the process go on. The text of the first load shows that it is
    // the same page and not one loaded afresh.
    auto text = evaluate(*webView, "document.body.textContent");
    ASSERT_TRUE(text.ok()) << text.error().localizedDescription();
    EXPECT_EQ(text.value(), Value("waiting its turn"));
    EXPECT_FALSE(delegate->has("terminate"));
}

// The engine can tell of a title after the load has ended (here one set by the load handler):
// a delegate that reads the title when its navigation finishes still sees the page's own.
class TitleAtFinish : public WKNavigationDelegate {
public:
    // One entry for each finished navigation, so the tests can use its size to wait for a load.
    std::vector<std::string> titles;
    void webViewDidFinishNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>&) override {
        // Read inside the callback on purpose: reading it later would hide a title that only
        // became current after the finish was reported.
        titles.push_back(webView.title());
    }
};

TEST_F(WebViewTest, TheTitleIsCurrentWhenTheNavigationFinishes) {
    auto webView = makeWebView();
    auto recorder = std::make_shared<TitleAtFinish>();
    webView->setNavigationDelegate(recorder);
    // The title is "Parsed" while the document is read and becomes "Loaded" in the load handler,
    // right before the finish, the moment at which an outdated title would show.
    webView->loadHTMLString("<title>Parsed</title><script>onload = () => { document.title = 'Loaded'; };</script>",
                            URL::fromString("https://example.test/first"));
    ASSERT_TRUE(waitFor([&] { return recorder->titles.size() == 1; }));
    webView->loadHTMLString("<title>Second page</title>", URL::fromString("https://example.test/second"));
    ASSERT_TRUE(waitFor([&] { return recorder->titles.size() == 2; }));
    // The first entry must not be "Parsed", and the second must not be the "Loaded" left over from
    // the page before.
    EXPECT_EQ(recorder->titles, (std::vector<std::string>{"Loaded", "Second page"}));
}

}  // namespace
