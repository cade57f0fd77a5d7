// Frames: a message from an inner frame carries that frame, and scripts run with it reach that
// frame and no other, in the page world and the default client world.

#include <gtest/gtest.h>

#include "DevServerWebSupport.h"
#include "platform/web/WKError.h"

namespace {

using namespace platform;
using namespace webtest;

// Answers each message as the SDK answers publisher pages: a window.postMessage run in the asking
// frame, in the default client world, without a completion.
class ReplyingHandler : public WKScriptMessageHandler {
public:
    // Holds copies in order of arrival. Another message may move the elements, so a reference to
    // one is good only while no further message comes.
    std::vector<WKScriptMessage> messages;
    void userContentControllerDidReceiveScriptMessage(WKUserContentController&, const WKScriptMessage& message) override {
        messages.push_back(message);
        auto webView = message.webView();
        ASSERT_TRUE(webView);
        // The JSON form of the body is pasted in as a script literal: the string query-7 becomes
        // {answer: "query-7"}.
        webView->evaluateJavaScript("window.postMessage({answer: " + message.body().toJSON() + "}, '*')",
                                    &message.frameInfo(), WKContentWorld::defaultClientWorld(), nullptr);
    }
};

// The listener is in place before the iframe exists, so an answer sent to the wrong frame would
// show up in the main frame's replies.
const char* kMainPage = R"(<!doctype html><title>main</title>
<script>window.replies = []; addEventListener('message', (e) => window.replies.push(e.data));</script>
<iframe id="inner" src="INNER"></iframe>)";

// The script listens before it posts, so the answer cannot arrive unheard. The window name is set
// here for a test to read back.
const char* kInnerPage = R"(<!doctype html><title>inner</title>
<script>
window.replies = [];
window.name = 'inner frame';
addEventListener('message', (e) => window.replies.push(e.data));
window.webkit.messageHandlers.paw.postMessage('query-7');
</script>)";

// Each test starts with the main page loaded and the inner frame's message already received, which
// gives it a WKFrameInfo to aim scripts at.
class WebFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string main = kMainPage;
        innerURL = pages.server().tlsBaseURL() + "/frames/inner";
        // The search is case-sensitive, so it passes over id="inner" and replaces the five letters
        // in src. The port is known only once the server runs, hence the late substitution.
        main.replace(main.find("INNER"), 5, innerURL);
        pages.page("/frames/main", main);
        pages.page("/frames/inner", kInnerPage);
        pages.page("/frames/trust", "<title>trust</title>");
        // The inner page posts to "paw" while it is being parsed. Without the handler registered
        // by then, its script would throw and no message would come.
        ASSERT_TRUE(configuration.userContentController()->addScriptMessageHandler(handler, "paw"));
        view = makeRecordedWebView(configuration);
        // The engine takes the development authority's word for a host once a page of it has been
        // loaded whole; an inner frame cannot be the first.
        ASSERT_TRUE(loadURLAndWait(view, pages.server().tlsBaseURL() + "/frames/trust"));
        ASSERT_TRUE(loadURLAndWait(view, pages.server().baseURL() + "/frames/main"));
        // The end of the load says nothing about the message's delivery, so that is waited for
        // separately.
        ASSERT_TRUE(waitFor([&] { return !handler->messages.empty(); }));
    }

    // Turns the asynchronous call into a plain result by pumping until the completion has run. A
    // null frame means the main frame and a null world the page's own.
    Result<Value> evaluateIn(const WKFrameInfo* frame, const std::string& script,
                             const std::shared_ptr<WKContentWorld>& world = nullptr) {
        // Shared: a completion that comes after the wait gave up must find it still there.
        auto answer = std::make_shared<std::optional<Result<Value>>>();
        view.webView->evaluateJavaScript(script, frame, world, [answer](Result<Value> r) { answer->emplace(std::move(r)); });
        EXPECT_FALSE(answer->has_value()) << "completions never run inside the call";
        // A missing completion becomes an error with code -1 in a domain of its own, so it cannot
        // pass for the engine errors the tests expect.
        if (!waitFor([&] { return answer->has_value(); })) return Error::withDescription("Test", -1, "no answer");
        return std::move(**answer);
    }

    // Members are destroyed in reverse order: the fixture lets go of the view first and stops
    // holding the server last.
    DevServerPages pages;
    std::string innerURL;
    WKWebViewConfiguration configuration;
    std::shared_ptr<ReplyingHandler> handler = std::make_shared<ReplyingHandler>();
    RecordedWebView view;
};

TEST_F(WebFrameTest, AMessageFromAnInnerFrameIsAnsweredInThatFrame) {
    // Neither the trust page nor the main page posts anything, so the one message must be the
    // inner frame's.
    ASSERT_EQ(handler->messages.size(), 1u);
    const WKScriptMessage& message = handler->messages[0];
    EXPECT_EQ(message.body(), Value("query-7"));
    EXPECT_EQ(message.webView(), view.webView);
    const WKFrameInfo& frame = message.frameInfo();
    EXPECT_FALSE(frame.isMainFrame());
    EXPECT_EQ(frame.urlString(), innerURL);
    ASSERT_TRUE(frame.request().url());
    EXPECT_EQ(frame.request().url()->absoluteString(), innerURL);
    EXPECT_EQ(frame.securityOrigin().protocol, "https");
    EXPECT_EQ(frame.securityOrigin().host, "127.0.0.1");
    EXPECT_EQ(frame.securityOrigin().port, pages.server().tlsPort());
    EXPECT_EQ(frame.webView(), view.webView);

    // A failed evaluation is turned into a string value, which equals neither expected array and
    // shows its reason when the comparison fails.
    auto replies = [&](const WKFrameInfo* f) {
        auto r = evaluateIn(f, "window.replies");
        return r.ok() ? r.value() : Value("error: " + r.error().localizedDescription());
    };
    Value answered = Value::array({Value::dictionary({{"answer", Value("query-7")}})});
    // The handler's reply has no completion to wait on, so the frame's list is polled until it
    // holds [{answer: "query-7"}]. Only after that does an empty list in the main frame prove
    // anything.
    ASSERT_TRUE(waitFor([&] { return replies(&frame) == answered; }));
    EXPECT_EQ(replies(nullptr), Value::array({})) << "the main frame heard nothing";
}

TEST_F(WebFrameTest, ScriptsRunInTheInnerFrameInEachWorld) {
    const WKFrameInfo& frame = handler->messages.at(0).frameInfo();
    auto where = evaluateIn(&frame, "[location.href, window.name, document.title]");
    ASSERT_TRUE(where.ok()) << where.error().localizedDescription();
    EXPECT_EQ(where.value(), Value::array({Value(innerURL), Value("inner frame"), Value("inner")}));

    // The default client world shares the frame's document, not its globals.
    auto client = evaluateIn(&frame, "window.clientOnly = 5; [typeof window.replies, document.title]",
                             WKContentWorld::defaultClientWorld());
    ASSERT_TRUE(client.ok()) << client.error().localizedDescription();
    EXPECT_EQ(client.value(), Value::array({Value("undefined"), Value("inner")}));
    // Checks the separation the other way round: the global just set in the client world must not
    // be visible to the page.
    EXPECT_EQ(evaluateIn(&frame, "typeof window.clientOnly").value(), Value("undefined"));

    std::optional<Result<Value>> doubled;
    // The text is the body of an async function with x as its argument. The result is what the
    // awaited promise resolves to, 21 * 2 = 42, not the promise itself.
    view.webView->callAsyncJavaScript("return await new Promise((r) => setTimeout(() => r(x * 2), 0));",
                                      {{"x", Value(21)}}, &frame, nullptr,
                                      [&](Result<Value> r) { doubled.emplace(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return doubled.has_value(); }));
    ASSERT_TRUE(doubled->ok()) << doubled->error().localizedDescription();
    EXPECT_EQ(doubled->value(), Value(42));

    // An exception fails with code 4 and carries the bare message in the user info, without the
    // "Error:" prefix that JavaScript's own string form has.
    auto thrown = evaluateIn(&frame, "throw new Error('inner trouble')");
    ASSERT_FALSE(thrown.ok());
    EXPECT_EQ(thrown.error().domain(), kWKErrorDomain);
    EXPECT_EQ(thrown.error().code(), 4);
    EXPECT_EQ(thrown.error().userInfo().at(kWKJavaScriptExceptionMessageErrorKey), Value("inner trouble"));

    // The parentheses make this an expression whose value is a function. The script runs without
    // throwing, but its result cannot be handed back, which has its own code, 5.
    auto function = evaluateIn(&frame, "(function() {})");
    ASSERT_FALSE(function.ok());
    EXPECT_EQ(function.error().code(), 5);
}

TEST_F(WebFrameTest, ARemovedFrameIsGone) {
    WKFrameInfo frame = handler->messages.at(0).frameInfo();
    // Shows that the frame can be reached beforehand, so the later failure is due to the removal.
    // The trailing 1 in the next script gives it a simple value to return.
    ASSERT_TRUE(evaluateIn(&frame, "1").ok());
    ASSERT_TRUE(evaluateIn(nullptr, "document.getElementById('inner').remove(); 1").ok());
    // The call must still complete, with an error: silence would give evaluateIn's -1 instead of
    // 12.
    auto late = evaluateIn(&frame, "1");
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().domain(), kWKErrorDomain);
    EXPECT_EQ(late.error().code(), 12);
}

TEST_F(WebFrameTest, AFrameOfAReplacedDocumentIsGone) {
    // Taken as a copy because the load below runs the inner page again, as the main document. That
    // posts a second message, and the growing vector may move its elements.
    WKFrameInfo frame = handler->messages.at(0).frameInfo();
    // The new main document has the same URL as the vanished frame, so a lookup by URL alone would
    // wrongly find a target.
    ASSERT_TRUE(loadURLAndWait(view, pages.server().tlsBaseURL() + "/frames/inner"));
    auto late = evaluateIn(&frame, "1");
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().domain(), kWKErrorDomain);
    EXPECT_EQ(late.error().code(), 12);

    // A frame the web view never heard of is no target either.
    auto unknown = WKFrameInfo::withURLString(false, innerURL);
    auto none = evaluateIn(&unknown, "1");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code(), 12);
}

}  // namespace

namespace {

// Serves as both delegates and puts the actions of both callbacks into one list, so an index in it
// gives the order in which they came.
class ActionRecorder : public RecordingNavigationDelegate, public WKUIDelegate {
public:
    std::vector<WKNavigationAction> actions;
    void webViewDecidePolicyForNavigationAction(WKWebView& webView, const WKNavigationAction& action,
                                                DecisionHandler decisionHandler) override {
        actions.push_back(action);
        // The decision handler is moved on to the base class, since a navigation goes no further
        // until its policy is decided.
        RecordingNavigationDelegate::webViewDecidePolicyForNavigationAction(webView, action, std::move(decisionHandler));
    }
    std::shared_ptr<WKWebView> webViewCreateWebViewWithConfiguration(WKWebView&, const WKWebViewConfiguration&,
                                                                     const WKNavigationAction& action) override {
        actions.push_back(action);
        // No view is supplied, so the window does not open and only its action is left to examine.
        return nullptr;
    }
};

TEST(WebNavigationFrameTest, ActionsCarryTheirFramesAndTheMainDocumentURL) {
    DevServerPages pages;
    pages.page("/first", "<title>first</title>");
    pages.page("/second", "<title>second</title>");
    WKWebViewConfiguration configuration;
    // The script below calls window.open without a user gesture, which needs this preference.
    configuration.preferences().javaScriptCanOpenWindowsAutomatically = true;
    auto webView = WKWebView::make(CGRectMake(0, 0, 320, 480), configuration);
    auto recorder = std::make_shared<ActionRecorder>();
    webView->setNavigationDelegate(recorder);
    webView->setUIDelegate(recorder);
    const std::string first = pages.server().tlsBaseURL() + "/first";
    const std::string second = pages.server().tlsBaseURL() + "/second";
    webView->loadRequest(URLRequest(*URL::fromString(first)));
    ASSERT_TRUE(waitFor([&] { return recorder->has("finish"); }, 30))
        << "events: " << testing::PrintToString(recorder->events);

    // The application's load: into the main frame, from the main frame (which has no document yet).
    ASSERT_EQ(recorder->actions.size(), 1u);
    // Refers into the recorder's vector, so it is used only before the next navigation adds an
    // action.
    const WKNavigationAction& load = recorder->actions[0];
    ASSERT_TRUE(load.targetFrame());
    EXPECT_TRUE(load.targetFrame()->isMainFrame());
    ASSERT_TRUE(load.sourceFrame());
    EXPECT_TRUE(load.sourceFrame()->isMainFrame());
    EXPECT_EQ(load.sourceFrame()->webView(), webView);
    ASSERT_TRUE(load.mainDocumentURL());
    EXPECT_EQ(load.mainDocumentURL()->absoluteString(), first);

    // The page's own navigation: from the document it leaves.
    ASSERT_TRUE(evaluate(*webView, "location.href = '/second'; 1").ok());
    ASSERT_TRUE(waitFor([&] { return recorder->count("finish") == 2; }, 30));
    ASSERT_EQ(recorder->actions.size(), 2u);
    const WKNavigationAction& navigation = recorder->actions[1];
    EXPECT_EQ(navigation.sourceFrame()->urlString(), first);
    EXPECT_EQ(navigation.sourceFrame()->securityOrigin(),
              (WKSecurityOrigin{"https", "127.0.0.1", pages.server().tlsPort()}));
    ASSERT_TRUE(navigation.mainDocumentURL());
    // The main document URL is already the destination, while the source frame above still names
    // the page being left.
    EXPECT_EQ(navigation.mainDocumentURL()->absoluteString(), second);

    // A new window has no target frame.
    ASSERT_TRUE(evaluate(*webView, "window.open('/first'); 1").ok());
    // Waits for the action and not for a "finish", because the refused window loads nothing.
    ASSERT_TRUE(waitFor([&] { return recorder->actions.size() == 3; }));
    EXPECT_TRUE(recorder->actions[2].targetsNewWindow());
    EXPECT_FALSE(recorder->actions[2].targetFrame());
    EXPECT_EQ(recorder->actions[2].sourceFrame()->urlString(), second);
}

}  // namespace
