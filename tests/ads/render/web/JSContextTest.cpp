// Script contexts running real pages: buffered scripts, message routing and both forms of
// script functions, with their time-out on the virtual clock.

#include <gtest/gtest.h>

#include <mutex>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindowView.h"
#include "ads/render/web/GADJSContext.h"
#include "ads/render/web/GADJSFunction.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"

using platform::Value;

namespace {

// The page answers "answerByAction" with a "result" action, "answerDirectly" with its value, and
// never answers "silent". "failQuietly" reports a failure without saying why.
const char* kPage = R"(<!DOCTYPE html><html><body><script>
window.log = [];
function post(url) { window.webkit.messageHandlers.gadRARUHandler.postMessage(url); }
function answerByAction(call) {
  post('raru://sdk/result?id=' + encodeURIComponent(call.id) +
       '&result=' + encodeURIComponent(JSON.stringify({echo: call.args.value, success: true})));
}
function failQuietly(call) {
  post('raru://sdk/result?id=' + encodeURIComponent(call.id) +
       '&result=' + encodeURIComponent(JSON.stringify({success: false})));
}
function failWithReason(call) {
  post('raru://sdk/result?id=' + encodeURIComponent(call.id) + '&fail_reason=' + encodeURIComponent('no ' + call.args));
}
function silent(call) {}
function remember(call) { window.remembered = JSON.stringify(call); }
function answerDirectly(x) { return {twice: x * 2}; }
function throwDirectly(x) { throw new Error('broken ' + x); }
</script></body></html>)";

// Collects what one script-function call reports back. completion() captures this object by raw
// pointer, so an Outcome has to stay alive and in the same place for as long as its call may still
// complete.
struct Outcome {
    bool done = false;
    // Counted apart from done, because a completion that ran twice would leave done looking just
    // the same.
    int calls = 0;
    std::optional<Value::Dictionary> result;
    std::optional<platform::Error> error;

    GADJSFunction::Completion completion() {
        return [this](std::optional<Value::Dictionary> r, std::optional<platform::Error> e) {
            ++calls;
            done = true;
            result = std::move(r);
            error = std::move(e);
        };
    }
};

// Fixture for tests that drive real pages by spinning the main run loop until callbacks have set
// local variables.
class JSContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without this entry a load fails at once, as
        // AfterAFailedLoadBufferedScriptsAreDroppedAndLaterOnesRun shows by switching it off
        // again.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"allow_early_networking_before_init", Value(true)}});
    }
    // The settings object is shared by the whole process, so entries left behind would leak into
    // whichever test runs next.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }

    // Returns a context with kPage loaded, so its script functions can be called straight away. A
    // load error leaves loaded false and the wait runs out.
    std::shared_ptr<GADJSContext> loadedContext(const std::shared_ptr<platform::Object>& source = nullptr) {
        auto context = GADJSContext::make(GADWebViewConfiguration(), GADEventContext::rootContext(), source);
        bool loaded = false;
        context->loadWithHTMLString(kPage, platform::URL::fromString("https://sdk.test.example/"),
                                    [&](std::optional<platform::Error> error) { loaded = !error; });
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
        // After a failed load the caller therefore still gets the context and carries on.
        EXPECT_TRUE(adstest::waitUntil([&] { return loaded; }));
        return context;
    }
};

// The ASSERT guards the dereferences below. It leaves this helper alone, not the calling test, so
// the test continues after a missing error.
void expectInternalError(const std::optional<platform::Error>& error, int64_t code, const std::string& text) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(error->code(), code);
    EXPECT_EQ(error->localizedDescription(), text);
}

}  // namespace

TEST_F(JSContextTest, ResultActionFormAnswersWithTheResultObject) {
    auto context = loadedContext();
    Outcome outcome;
    // The test keeps no reference to the function object, so the pending call has to live on
    // without the caller's help until the page's action arrives.
    context->functionWithName("answerByAction")
        ->callWithArguments(Value(Value::Dictionary{{"value", Value("ping")}}), outcome.completion());
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome.done; }));
    EXPECT_FALSE(outcome.error);
    // The whole object from the "result" parameter comes back, including the success flag. "ping"
    // travels as call.args.value and returns under "echo".
    EXPECT_EQ(outcome.result, (Value::Dictionary{{"echo", Value("ping")}, {"success", Value(true)}}));
}

// Covers both ways a "result" action can fail. A result with success false carries no text and
// gets the generic message, while a fail_reason becomes the message itself.
TEST_F(JSContextTest, PageFailuresCompleteWithCodeThree) {
    auto context = loadedContext();
    Outcome quiet;
    context->functionWithName("failQuietly")->callWithArguments(std::nullopt, quiet.completion());
    Outcome reason;
    // The argument is a bare string, not a dictionary, so call.args is "fill" in the page and the
    // reason becomes "no fill".
    context->functionWithName("failWithReason")->callWithArguments(Value("fill"), reason.completion());
    // Both calls are pending on the same context at once, and the id that each sends back ties an
    // answer to its own completion.
    ASSERT_TRUE(adstest::waitUntil([&] { return quiet.done && reason.done; }));
    EXPECT_FALSE(quiet.result);
    expectInternalError(quiet.error, 3, "JavaScript function completed but failed.");
    expectInternalError(reason.error, 3, "no fill");
}

TEST_F(JSContextTest, DirectFormAnswersWithTheReturnedDictionaryOrTheException) {
    auto context = loadedContext();
    Outcome twice;
    // The name given to callFunctionWithName is the one that runs. The page defines no function
    // called "unused", so using that name would fail. The returned object holds 21 * 2 = 42.
    context->functionWithName("unused")->callFunctionWithName("answerDirectly", Value(21), twice.completion());
    Outcome thrown;
    context->functionWithName("unused")->callFunctionWithName("throwDirectly", Value("page"), thrown.completion());
    ASSERT_TRUE(adstest::waitUntil([&] { return twice.done && thrown.done; }));
    EXPECT_EQ(twice.result, (Value::Dictionary{{"twice", Value(42)}}));
    // The error text is the exception's bare message, without the "Error: " prefix that converting
    // the exception to a string would add.
    expectInternalError(thrown.error, 3, "broken page");
}

TEST_F(JSContextTest, APageThatNeverAnswersTimesOutAfterTenVirtualSecondsAndLaterAnswersChangeNothing) {
    auto context = loadedContext();
    // Installed once the page has loaded, so that from here the time-out is driven by the advances
    // below: nothing at 9.9 seconds, the error at 9.9 + 0.1 = 10.
    platform::VirtualClock::Scope clock;
    Outcome outcome;
    auto function = context->functionWithName("silent");
    // Read while the function is still held, because the late answer further down has to be
    // addressed to this very call.
    const std::string identifier = function->resultIdentifier();
    function->callWithArguments(std::nullopt, outcome.completion());
    // With the caller's reference gone, the time-out must still fire and reach the completion.
    function.reset();
    // Let the call reach the page before time moves.
    platform::RunLoop::main().runFor(0.2);
    clock->advance(9.9);
    // Gives a timer that came due too early the chance to run before the check that nothing has
    // happened.
    platform::RunLoop::main().runFor(0.1);
    EXPECT_FALSE(outcome.done);
    clock->advance(0.1);
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome.done; }));
    expectInternalError(outcome.error, 2, "The JS function timed out. Function silent");

    // "%7B%7D" is an encoded "{}", so this is a well-formed answer to the expired identifier. If
    // the call were still open, its completion would run a second time and calls would be 2.
    context->evaluateScript("post('raru://sdk/result?id=" + identifier + "&result=%7B%7D');");
    // A fixed run instead of a wait, since the expected outcome is that nothing happens.
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(outcome.calls, 1);
}

// One function object serves one call. The refused call's completion is not run, not even with an
// error, so a caller waiting on it learns of the refusal through the error report alone.
TEST_F(JSContextTest, ASecondCallIsRefused) {
    adstest::ErrorReports reports;
    auto context = loadedContext();
    Outcome first;
    Outcome second;
    auto function = context->functionWithName("answerByAction");
    function->callWithArguments(Value(Value::Dictionary{{"value", Value(1)}}), first.completion());
    function->callWithArguments(Value(Value::Dictionary{{"value", Value(2)}}), second.completion());
    ASSERT_TRUE(adstest::waitUntil([&] { return first.done; }));
    // Extra time after the first answer, so that a second call sent to the page by mistake could
    // still complete and be caught.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_FALSE(second.done);
    EXPECT_EQ(reports.count("GADJSFunction does not support multiple calls."), 1u);
}

// The page stores the entire call object as JSON. Comparing it with a dictionary holding just
// "args" therefore proves that no "id" was sent along with it.
TEST_F(JSContextTest, ACallWithoutACompletionSendsNoIdentifier) {
    auto context = loadedContext();
    context->functionWithName("remember")->callWithArguments(Value(Value::Dictionary{{"value", Value("three")}}), nullptr);
    std::optional<Value> remembered;
    // Evaluation is asynchronous, so each round asks again and then runs the loop to let the
    // answer in. Until the call has reached the page, the script yields '' and the callback
    // ignores it.
    ASSERT_TRUE(adstest::waitUntil([&] {
        context->webViewController()->asyncEvaluateJavaScriptFromString(
            "window.remembered || ''", [&](std::optional<Value> value, std::optional<platform::Error>) {
                if (value && value->isString() && !value->asString()->empty()) remembered = value;
            });
        platform::RunLoop::main().runFor(0.05);
        return remembered.has_value();
    }));
    EXPECT_EQ(Value::fromJSON(*remembered->asString()).value(),
              Value(Value::Dictionary{{"args", Value(Value::Dictionary{{"value", Value("three")}})}}));
}

// The page assigns window.early while it loads, which makes the timing visible. Scripts run
// afterwards and in order give "page" + "a" + "b" = "pageab"; run too early they would be
// overwritten, and in the wrong order they would give "pageba".
TEST_F(JSContextTest, ScriptsBeforeTheLoadRunAfterItInOrder) {
    auto context = GADJSContext::make(GADWebViewConfiguration(), GADEventContext::rootContext());
    context->evaluateScript("window.early = (window.early || '') + 'a';");
    context->evaluateScript("window.early = (window.early || '') + 'b';");
    bool loaded = false;
    context->loadWithHTMLString("<html><body><script>window.early = 'page';</script></body></html>",
                                platform::URL::fromString("https://sdk.test.example/"),
                                [&](std::optional<platform::Error> error) { loaded = !error; });
    ASSERT_TRUE(adstest::waitUntil([&] { return loaded; }));
    std::optional<Value> early;
    // Polled, so the test does not depend on the buffered scripts having finished by the time the
    // load reports its end.
    ASSERT_TRUE(adstest::waitUntil([&] {
        context->webViewController()->asyncEvaluateJavaScriptFromString(
            "window.early", [&](std::optional<Value> value, std::optional<platform::Error>) { early = value; });
        platform::RunLoop::main().runFor(0.05);
        return early && early->asString() && *early->asString() == "pageab";
    }));
}

TEST_F(JSContextTest, AfterAFailedLoadBufferedScriptsAreDroppedAndLaterOnesRun) {
    adstest::ErrorReports reports;
    auto context = GADJSContext::make(GADWebViewConfiguration(), GADEventContext::rootContext());
    // Optional, to tell a completion that was not called from one called with false.
    std::optional<bool> early;
    // Sent before any load, so the script is held back. Its completion must still be called when
    // the load fails, or the caller would wait forever.
    context->evaluateScript("window.early = 1;", [&](bool ran) { early = ran; });
    std::optional<platform::Error> loadError;
    // Before networking is allowed the load fails at once.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"allow_early_networking_before_init", Value(false)}});
    context->loadWithRequest(platform::URLRequest(*platform::URL::fromString("https://sdk.test.example/")),
                             [&](std::optional<platform::Error> error) { loadError = error; });
    ASSERT_TRUE(adstest::waitUntil([&] { return loadError.has_value(); }));
    // Checked without another wait: the dropped script must have been answered by the time the
    // load error is seen.
    EXPECT_EQ(early, std::optional<bool>(false));
    EXPECT_TRUE(reports.containsPrefix("Failed to load. Buffered scripts will not be run.\nerror: "));

    std::optional<bool> later;
    // After the failure scripts must no longer be held back, since no load is coming to release
    // them. The check is that an answer arrives, whatever its value.
    context->evaluateScript("1;", [&](bool ran) { later = ran; });
    EXPECT_TRUE(adstest::waitUntil([&] { return later.has_value(); }));
}

// A context shows no user interface of its own, so window.open is expected to end in exactly one
// error report.
TEST_F(JSContextTest, APageAskingForANewWindowGetsNoneAndIsReported) {
    adstest::ErrorReports reports;
    auto context = loadedContext();
    context->evaluateScript("window.open('https://other.test.example/popup');");
    EXPECT_TRUE(adstest::waitUntil(
        [&] { return reports.count("Creating new web views from JS contexts not supported.") == 1; }));
}

TEST_F(JSContextTest, RaruMessagesGoToTheSourceNamedByAdMid) {
    auto context = loadedContext();
    auto ad = std::make_shared<platform::Object>();
    // Ties the id "ad-1" to this object, so that a message carrying that ad_mid is posted in the
    // object's name instead of the context's.
    context->registerMessageSource(ad, "ad-1");
    std::vector<std::string> seen;
    GADObserverCollection observers;
    // Listens to all senders, because the sender is the thing under test. The handler labels it by
    // pointer identity.
    observers.addObserverForName("com.zivire.ad.action.received.click", GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     seen.push_back(n.object == ad ? "ad" : n.object == context ? "context" : "other");
                                 });
    context->evaluateScript("post('raru://x/click?ad_mid=ad-1');");
    context->evaluateScript("post('raru://x/click?ad_mid=unknown');");
    context->evaluateScript("post('raru://x/click');");
    context->evaluateScript("post('raru://x/click?ad_mid=');");
    // The wait ends with the third notification, so the comparison covers the first one from the
    // registered object and two sent by the context itself.
    ASSERT_TRUE(adstest::waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"ad", "context", "context"}));
}

// Ending the page's process has two effects, a notification from the context and an error for the
// load in progress. The test waits for both and assumes no order between them.
TEST_F(JSContextTest, AnEndedProcessIsAnnouncedAndFailsThePendingLoad) {
    auto context = GADJSContext::make(GADWebViewConfiguration(), GADEventContext::rootContext());
    int terminations = 0;
    GADObserverCollection observers;
    observers.addObserverForName(kGADWebContextTerminateNotification, context, nullptr,
                                 [&](const GADNotification&) { ++terminations; });
    std::optional<platform::Error> loadError;
    context->loadWithHTMLString("<html><body>x</body></html>", platform::URL::fromString("https://sdk.test.example/"),
                                [&](std::optional<platform::Error> error) { loadError = error; });
    // Still inside this turn of the main loop, so the load cannot have ended yet.
    context->webViewController()->webView()->terminateWebContentProcess();
    ASSERT_TRUE(adstest::waitUntil([&] { return terminations == 1 && loadError; }));
    EXPECT_EQ(loadError->domain(), "com.zivire.vorov.internal");
    // WebViewControllerTest sees the same code 22 for a cancelled load, so the text is what tells
    // the two apart.
    EXPECT_EQ(loadError->code(), 22);
    EXPECT_EQ(loadError->localizedDescription(), "Web content process terminated.");
}

TEST_F(JSContextTest, RaruNavigationsAreDispatchedAndDenied) {
    auto context = loadedContext();
    std::vector<Value::Dictionary> parameters;
    GADObserverCollection observers;
    // The name comes from the address: "open" with a=browser gives the suffix "open.browser".
    observers.addObserverForName("com.zivire.ad.action.received.open.browser", context, nullptr,
                                 [&](const GADNotification& n) {
                                     parameters.push_back(*n.userInfo.at("parameters").asDictionary());
                                 });
    context->evaluateScript(
        "var f = document.createElement('iframe'); f.src = 'raru://x/open?a=browser&U=https%3A%2F%2Fl.example'; "
        "document.body.appendChild(f); window.stillHere = true;");
    ASSERT_TRUE(adstest::waitUntil([&] { return !parameters.empty(); }));
    // The key sent as "U" arrives as "u", and the percent-encoded value arrives decoded.
    EXPECT_EQ(parameters[0], (Value::Dictionary{{"a", Value("browser")}, {"u", Value("https://l.example")}}));
    std::optional<Value> stillHere;
    // Had the navigation been let through in place of the page, both the flag and the functions of
    // kPage would be gone.
    context->webViewController()->asyncEvaluateJavaScriptFromString(
        "window.stillHere === true && typeof answerByAction === 'function'",
        [&](std::optional<Value> value, std::optional<platform::Error>) { stillHere = value; });
    ASSERT_TRUE(adstest::waitUntil([&] { return stillHere.has_value(); }));
    EXPECT_EQ(*stillHere, Value(true));
}

TEST_F(JSContextTest, ThePageLivesInTheHiddenPlaceholderAndLeavesItWithTheContext) {
    auto placeholder = GADInstallMainWindowView();
    // Compared relative to this count, as the placeholder may already hold other views.
    const size_t before = placeholder->subviews().size();
    auto context = loadedContext();
    // Held strongly on purpose: the view has to outlive the context for its superview to be
    // checked afterwards.
    auto webView = context->webViewController()->webView();
    ASSERT_TRUE(webView);
    EXPECT_EQ(webView->superview(), placeholder);
    EXPECT_EQ(placeholder->subviews().size(), before + 1);
    std::weak_ptr<GADJSContext> weakContext = context;
    context.reset();
    // Blocks already queued for the page may hold the context a moment longer.
    EXPECT_TRUE(adstest::waitUntil([&] { return weakContext.expired(); }));
    EXPECT_EQ(webView->superview(), nullptr);
    EXPECT_EQ(placeholder->subviews().size(), before);
}
