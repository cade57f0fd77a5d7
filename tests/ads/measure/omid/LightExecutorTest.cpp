// The light executor: its timers on the virtual clock with their clamps, pings and downloads
// against the in-process devserver, and verification scripts run under their injection
// identifier. The web view executor runs commands in its page.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "NetTestSupport.h"
#include "OMIDTestSupport.h"
#include "SinkSupport.h"
#include "ads/measure/omid/GADOMIDJSExecutorFactory.h"
#include "ads/measure/omid/GADOMIDLightJSExecutor.h"
#include "ads/measure/omid/GADOMIDLoadTask.h"
#include "ads/measure/omid/GADOMIDVerificationScriptResource.h"
#include "ads/measure/omid/GADOMIDWKWebViewJSExecutor.h"
#include "platform/web/WKWebView.h"

namespace {

using omidtest::evaluate;
using platform::UISceneActivationState;

class LightExecutor : public omidtest::ForegroundApplication {
protected:
    void SetUp() override {
        ForegroundApplication::SetUp();
        executor_ = GADOMIDLightJSExecutor::lightJSExecutor();
        evaluate(executor_, "var fired = [];");
    }
    // Moves virtual time on by `ms` and answers what fired so far.
    std::string advance(double ms) {
        clock_->advance(ms / 1000);
        return evaluate(executor_, "fired.join(',')");
    }
    std::string serverURL(const std::string& path) { return adstest::serverURL(path).absoluteString(); }

    std::shared_ptr<GADOMIDLightJSExecutor> executor_;
};

TEST_F(LightExecutor, TimersAreClampedByTheApplicationState) {
    struct Case {
        const char* name;
        bool active;
        const char* delay;
        double lastQuietMs, firedByMs;
    };
    const Case cases[] = {
        {"zero while active", true, "0", 9, 11},
        {"negative while active", true, "-50", 9, 11},
        {"not a number while active", true, "'soon'", 9, 11},
        {"above the clamp while active", true, "50", 49, 51},
        {"zero in the background", false, "0", 999, 1001},
        {"above the clamp in the background", false, "2000", 1999, 2001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSceneState(c.active ? UISceneActivationState::ForegroundActive : UISceneActivationState::Background);
        auto executor = GADOMIDLightJSExecutor::lightJSExecutor();
        evaluate(executor, std::string("var fired = []; omidNative.setTimeout(function() { fired.push('t'); }, ") +
                               c.delay + ");");
        clock_->advance(c.lastQuietMs / 1000);
        EXPECT_EQ(evaluate(executor, "fired.join(',')"), "");
        clock_->advance((c.firedByMs - c.lastQuietMs) / 1000);
        EXPECT_EQ(evaluate(executor, "fired.join(',')"), "t");
    }
}

TEST_F(LightExecutor, AnIntervalSlowsDownFromItsNextRepeatOnceTheApplicationResigns) {
    evaluate(executor_, "omidNative.setInterval(function() { fired.push(fired.length + 1); }, 5);");
    EXPECT_EQ(advance(11), "1");
    EXPECT_EQ(advance(10), "1,2");
    EXPECT_EQ(advance(10), "1,2,3");  // 31 ms: the fourth run is planned for 40 ms
    setSceneState(UISceneActivationState::ForegroundInactive);
    evaluate(executor_, "0");  // the notice reaches the executor's queue
    EXPECT_EQ(advance(10), "1,2,3,4");
    EXPECT_EQ(advance(990), "1,2,3,4") << "the next repeat waits a second";
    EXPECT_EQ(advance(20), "1,2,3,4,5");  // 1051 ms: the sixth run is planned for 2040 ms
    setSceneState(UISceneActivationState::ForegroundActive);
    evaluate(executor_, "0");
    EXPECT_EQ(advance(990), "1,2,3,4,5,6");
    EXPECT_EQ(advance(10), "1,2,3,4,5,6,7") << "active again: back to 10 ms from the next repeat on";
}

TEST_F(LightExecutor, IdentifiersCountFromOneAndCancelOnlyTheirTimer) {
    EXPECT_EQ(evaluate(executor_, "omidNative.setTimeout(function() { fired.push('a'); }, 20)"), "1");
    EXPECT_EQ(evaluate(executor_, "omidNative.setInterval(function() { fired.push('b'); }, 20)"), "2");
    EXPECT_EQ(evaluate(executor_, "omidNative.setTimeout(\"fired.push('script')\", 20)"), "3");
    EXPECT_EQ(evaluate(executor_, "omidNative.setTimeout(function() { fired.push('d'); }, 20)"), "4");
    evaluate(executor_, "omidNative.clearTimeout(42); omidNative.clearTimeout('x'); omidNative.clearInterval();");
    evaluate(executor_, "omidNative.clearTimeout(4);");
    EXPECT_EQ(advance(21), "a,b,script");
    evaluate(executor_, "omidNative.clearInterval(2); omidNative.clearTimeout(1);");
    EXPECT_EQ(advance(100), "a,b,script");
    EXPECT_EQ(evaluate(executor_, "omidNative.setTimeout(function() {}, 1)"), "5") << "identifiers are never reused";
}

TEST_F(LightExecutor, CancellingAllTimersSilencesThoseAlreadyPlanned) {
    evaluate(executor_, "omidNative.setInterval(function() { fired.push('i'); }, 10);"
                        "omidNative.setTimeout(function() { fired.push('t'); }, 30);");
    EXPECT_EQ(advance(11), "i");
    executor_->timer()->cancelAllTimers();
    EXPECT_EQ(advance(100), "i");
    evaluate(executor_, "omidNative.setTimeout(function() { fired.push('new'); }, 10);");
    EXPECT_EQ(advance(11), "i,new") << "timers made afterwards still run";
}

TEST_F(LightExecutor, PingsReachTheServerAndReportTransportFailuresOnly) {
    sinktest::clearPings();
    evaluate(executor_, "var outcome = {};"
                        "function report(name, what) { return function() { outcome[name] = what + arguments.length; }; }"
                        "omidNative.sendUrl('" + serverURL("/sink/ping/omid?event=start") +
                            "', report('sink', 'ok'), report('sink', 'fail'));"
                            "omidNative.sendUrl('" + serverURL("/status/500") +
                            "', report('status', 'ok'), report('status', 'fail'));"
                            "omidNative.sendUrl('http://127.0.0.1:1/refused', report('refused', 'ok'), report('refused', 'fail'));"
                            "omidNative.sendUrl('http://a b/', report('bad', 'ok'), report('bad', 'fail'));"
                            "omidNative.sendUrl(42, report('number', 'ok'), report('number', 'fail'));");
    ASSERT_TRUE(adstest::waitUntil([&] { return evaluate(executor_, "Object.keys(outcome).length") == "3"; }));
    EXPECT_EQ(evaluate(executor_, "JSON.stringify(outcome, Object.keys(outcome).sort())"),
              R"({"refused":"fail0","sink":"ok0","status":"ok0"})");
    EXPECT_EQ(sinktest::pings(), std::vector<std::string>{"/sink/ping/omid?event=start"});
}

TEST_F(LightExecutor, DownloadsHandTextOrAnErrorNumberToTheScript) {
    adstest::server().addRoute("GET", "/omidtest/download/text", [](const devserver::Request&, devserver::Response& response) {
        response.contentType = "application/javascript";
        response.body = "var downloaded = 'yes';";
    });
    adstest::server().addRoute("GET", "/omidtest/download/empty", [](const devserver::Request&, devserver::Response& response) {
        response.body = "";
    });
    adstest::server().addRoute("GET", "/omidtest/download/latin1", [](const devserver::Request&, devserver::Response& response) {
        response.body = "caf\xE9";
    });
    evaluate(executor_, "var outcome = {};"
                        "function download(name, url) {"
                        "  omidNative.downloadJavaScriptResource(url,"
                        "    function(text) { outcome[name] = 'text:' + text; },"
                        "    function(error) { outcome[name] = 'error:' + error; });"
                        "}"
                        "download('text', '" + serverURL("/omidtest/download/text") + "');"
                            "download('empty', '" + serverURL("/omidtest/download/empty") + "');"
                            "download('latin1', '" + serverURL("/omidtest/download/latin1") + "');"
                            "download('refused', 'http://127.0.0.1:1/script.js');"
                            "download('bad', 'http://a b/');");
    ASSERT_TRUE(adstest::waitUntil([&] { return evaluate(executor_, "Object.keys(outcome).length") == "4"; }));
    EXPECT_EQ(evaluate(executor_, "outcome.text"), "text:var downloaded = 'yes';");
    EXPECT_EQ(evaluate(executor_, "outcome.empty"), "text:");
    EXPECT_EQ(evaluate(executor_, "outcome.latin1"), "error:2");
    EXPECT_EQ(evaluate(executor_, "outcome.refused"), "error:3");
}

TEST_F(LightExecutor, ALoadTaskTriesAgainAtOnceWhileAttemptsRemain) {
    const std::string path = "/omidtest/retried.js";
    adstest::server().addRoute("GET", path, [](const devserver::Request&, devserver::Response& response) {
        response.body = "var retried = 'yes';";
    });
    struct Case {
        int attempts;
        bool loaded;
        size_t requests;
    };
    // The first two requests lose their connection halfway through the body.
    for (const Case& c : {Case{3, true, 3}, Case{2, false, 2}}) {
        SCOPED_TRACE(c.attempts);
        adstest::server().setFault(path, devserver::Fault{.dropAfterBytes = 5, .times = 2});
        const size_t before = adstest::server().requestCount(path);
        std::optional<std::string> text;
        std::optional<platform::Error> error;
        bool done = false;
        GADOMIDLoadTask::taskToLoadString(adstest::serverURL(path), c.attempts,
                                          [&](std::optional<std::string> result, std::optional<platform::Error> failure) {
                                              text = std::move(result);
                                              error = std::move(failure);
                                              done = true;
                                          })
            ->start();
        ASSERT_TRUE(adstest::waitUntil([&] { return done; }));
        EXPECT_EQ(adstest::server().requestCount(path) - before, c.requests);
        EXPECT_EQ(text, c.loaded ? std::optional<std::string>("var retried = 'yes';") : std::nullopt);
        EXPECT_EQ(error.has_value(), !c.loaded);
    }
    adstest::server().clearFault(path);
}

TEST(ScriptErrorNumber, ByTransportError) {
    struct Case {
        int64_t code;
        int number;
    };
    const Case cases[] = {{-1009, 0}, {-1008, 1}, {INT64_MAX, 2}, {-1004, 3}, {-1001, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GADOMIDScriptErrorNumber(platform::Error("NSURLErrorDomain", c.code)), c.number);
    }
    EXPECT_EQ(GADOMIDScriptErrorNumber(std::nullopt), 2) << "no error and no text";
}

TEST_F(LightExecutor, VerificationScriptsRunAfterTheServiceScriptUnderTheirInjectionIdentifier) {
    adstest::server().addRoute("GET", "/omidtest/verification.js", [](const devserver::Request&, devserver::Response& response) {
        response.body = "order.push('verification'); seen = this.omidVerificationProperties.injectionId; // last line";
    });
    auto resource = GADOMIDVerificationScriptResource::make(adstest::serverURL("/omidtest/verification.js"), "vendor",
                                                            "params");
    auto refused = GADOMIDVerificationScriptResource::make(*platform::URL::fromString("http://127.0.0.1:1/v.js"));
    auto executor = std::static_pointer_cast<GADOMIDLightJSExecutor>(GADOMIDJSExecutorFactory::JSExecutorWithResources(
        {{"injection-1", resource}, {"injection-2", refused}}, std::string("var order = ['service']; var seen;")));
    ASSERT_TRUE(adstest::waitUntil([&] { return evaluate(executor, "order.length") == "2"; }));
    EXPECT_EQ(evaluate(executor, "order.join(',')"), "service,verification");
    EXPECT_EQ(evaluate(executor, "seen"), "injection-1");
    EXPECT_EQ(evaluate(executor, "typeof this.omidVerificationProperties.injectionId"), "undefined");
    EXPECT_EQ(evaluate(executor, "typeof omidNative.setTimeout + typeof omidNative.sendUrl"), "functionfunction");
    EXPECT_EQ(evaluate(executor, "typeof setTimeout"), "undefined") << "host functions live only on omidNative";
}

TEST_F(LightExecutor, EmptyScriptsAreNotRun) {
    executor_->injectJavaScriptFromString("");
    executor_->injectJavaScriptFromString("fired.push('after');");
    EXPECT_EQ(evaluate(executor_, "fired.join(',')"), "after");
}

TEST_F(LightExecutor, CommandsFromManyThreadsRunInTheOrderEachThreadGaveThem) {
    evaluate(executor_, "var seen = {a: [], b: []};");
    std::atomic<int> done = 0;
    for (const char* name : {"a", "b"}) {
        platform::DispatchQueue::global()->async([&, name] {
            for (int i = 0; i < 50; ++i)
                executor_->injectJavaScriptFromString(std::string("seen.") + name + ".push(" + std::to_string(i) + ");");
            ++done;
        });
    }
    ASSERT_TRUE(adstest::waitUntil([&] { return done == 2; }));
    std::string expected = "0";
    for (int i = 1; i < 50; ++i) expected += "," + std::to_string(i);
    EXPECT_EQ(evaluate(executor_, "seen.a.join(',')"), expected);
    EXPECT_EQ(evaluate(executor_, "seen.b.join(',')"), expected);
}

TEST_F(LightExecutor, WebViewExecutorRunsInThePageWhileThePageLives) {
    auto webView = platform::WKWebView::make({{0, 0}, {320, 50}});
    bool loaded = false;
    webView->loadHTMLString("<html><body></body></html>", std::nullopt);
    auto executor = GADOMIDJSExecutorFactory::JSExecutorWithWebView(webView);
    ASSERT_NE(executor, nullptr);
    EXPECT_FALSE(executor->supportBackgroundThread());
    executor->injectJavaScriptFromString("window.omidSeen = 7;");
    platform::Value value;
    webView->evaluateJavaScript("window.omidSeen", [&](platform::Result<platform::Value> result) {
        if (result) value = result.value();
        loaded = true;
    });
    ASSERT_TRUE(adstest::waitUntil([&] { return loaded; }));
    EXPECT_EQ(value.integerValue(), 7);
    webView.reset();
    executor->injectJavaScriptFromString("window.omidSeen = 8;");  // the page is gone: nothing happens
    EXPECT_EQ(GADOMIDJSExecutorFactory::JSExecutorWithWebView(nullptr), nullptr);
}

}  // namespace
