// Making the SDK Core page misbehave per function through the devserver, and what it records
// and sends on demand.

#include <gtest/gtest.h>

#include <memory>

#include "PageTestFixture.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

// Reads the whole record from the devserver each time, so a poll on it sees calls as they arrive.
size_t recordedCalls() { return getJSON(serverURL("/sdkcore/control/calls")).asArray()->size(); }

}  // namespace

// The plain form reports its outcome in the items of a result action. A forced answer arrives in
// "result", while a forced failure arrives in "fail_reason" with no "result" beside it.
TEST_F(PageTest, PlainFormFaults) {
    struct Case {
        const char* mode;
        const char* result;       // the "result" item, or null
        const char* failReason;   // the "fail_reason" item, or null
    };
    // Both columns are compared as text, character by character: the non_object case expects the
    // two characters 42, not a parsed number.
    const Case cases[] = {
        {"unsuccessful", R"({"success":false,"error":"Forced failure of zivire.vira.request.getSignals."})", nullptr},
        {"fail_reason", nullptr, "Forced failure of zivire.vira.request.getSignals."},
        {"non_object", "42", nullptr},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The count of 1 lets the behaviour expire with the call below, so nothing is left over
        // for the next case.
        setBehaviour("zivire.vira.request.getSignals", c.mode, 1);
        // Each case gets its own id, from fault-1 to fault-3, so that waiting for a result cannot
        // pick up the answer to an earlier case.
        const std::string callID = "fault-" + std::to_string(++id);
        page->callPlain("zivire.vira.request.getSignals", parse(R"({"a": 1})"), callID);
        auto items = page->waitForResult(callID);
        ASSERT_TRUE(items.has_value());
        if (c.result) {
            EXPECT_EQ((*items)["result"], c.result);
        } else {
            // Absence is tested with count, because indexing the map would create the item.
            EXPECT_EQ(items->count("result"), 0u);
        }
        if (c.failReason) {
            EXPECT_EQ((*items)["fail_reason"], c.failReason);
        } else {
            EXPECT_EQ(items->count("fail_reason"), 0u);
        }
    }
}

// The named form hands back either a value or an error. An unsuccessful dictionary and a bare 42
// still count as values; fail_reason and throw both surface as errors.
TEST_F(PageTest, NamedFormFaults) {
    struct Case {
        const char* mode;
        // Exactly one of answer and error is set in each case, since the branch below uses error
        // without a check when answer is empty.
        std::optional<Value> answer;
        const char* error;
    };
    const Case cases[] = {
        {"unsuccessful", parse(R"({"success": false, "error": "Forced failure of VIRA_normalizeResponse."})"), nullptr},
        {"fail_reason", std::nullopt, "Forced failure of VIRA_normalizeResponse."},
        {"throw", std::nullopt, "Forced failure of VIRA_normalizeResponse."},
        {"non_object", Value(42), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        setBehaviour("VIRA_normalizeResponse", c.mode, 1);
        auto answer = page->callNamed("VIRA_normalizeResponse", parse(R"({"request": {}, "response": {"status": 204}})"));
        if (c.answer) {
            ASSERT_TRUE(answer.ok());
            EXPECT_EQ(*answer, *c.answer);
        } else {
            ASSERT_FALSE(answer.ok());
            // Looks for the message anywhere in the description, so text that the web view puts
            // around it does not matter.
            EXPECT_NE(answer.error().localizedDescription().find(c.error), std::string::npos)
                << answer.error().localizedDescription();
        }
    }
}

// A behaviour set on one name of an operation applies to both forms, for as many calls as asked.
TEST_F(PageTest, NeverAnsweringCallsStayUnanswered) {
    // The two held calls are the plain VIRA_Cache one and the named one started below. They use up
    // the count of 2, so the named call near the end answers normally.
    setBehaviour("VIRA_handleCacheRequest", "never", 2);
    // Plain form: the thrown exception is never caught, so no answer comes either.
    setBehaviour("zivire.vira.request.adDictionary", "throw", 1);
    page->callPlain("VIRA_Cache", parse(R"({"action": "gcache", "params": {}})"), "never-plain");
    page->callPlain("zivire.vira.request.adDictionary", parse(R"({"slotname": "/u"})"), "thrown-plain");
    // Started on the web view directly, since callNamed would wait for an answer that is not
    // coming. The flag is shared with the completion handler, so it stays valid even if the
    // handler runs after the test body has ended.
    auto namedDone = std::make_shared<bool>(false);
    page->webView().callAsyncJavaScript("return VIRA_handleCacheRequest(x);",
                                        {{"x", parse(R"({"action": "gcache", "params": {}})")}}, nullptr, nullptr,
                                        [namedDone](auto) { *namedDone = true; });
    // All three calls must have reached the page before anything else is checked; otherwise the
    // absence of an answer would prove nothing.
    ASSERT_TRUE(pollServer([] { return recordedCalls() == 3; }));
    // A collection in the page must not end a held call either. The garbage comes in rounds, each
    // far shorter than the time a busy page keeps its process on a loaded machine.
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(page->evaluate("for (let i = 0; i < 1000000; i++) { window.junk = {a: [i, i]}; } 1").ok());
    // Later calls answer; the held ones still have not.
    auto later = page->callPlainAndWait("zivire.vira.request.adDictionary", parse(R"({"slotname": "/u"})"), "after");
    EXPECT_TRUE(later.ok());
    auto laterNamed = page->callNamed("VIRA_handleCacheRequest", parse(R"({"action": "gcache", "params": {}})"));
    EXPECT_TRUE(laterNamed.ok());
    // Checked after two later calls have been answered, which gives a held call time to show a
    // wrong answer.
    EXPECT_FALSE(*namedDone);
    // An answer to a plain call would appear here as a result action carrying its id.
    for (const auto& url : page->actions()) {
        EXPECT_EQ(url.find("id=never-plain"), std::string::npos) << url;
        EXPECT_EQ(url.find("id=thrown-plain"), std::string::npos) << url;
    }
}

// One case each for an unknown function, an unknown mode, a count of zero and a body that is not
// an object. It uses send directly because postControl expects a 200.
TEST_F(PageTest, RefusesUnknownBehaviours) {
    struct Case {
        const char* body;
    };
    const Case cases[] = {{R"({"function": "VIRA_nothing", "mode": "never"})"},
                          {R"({"function": "VIRA_getSignals", "mode": "explode"})"},
                          {R"({"function": "VIRA_getSignals", "mode": "never", "times": 0})"},
                          {"[]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(send(serverURL("/sdkcore/control/behaviour"), "POST", c.body).status, 400);
    }
}

// The devserver holds the actions until the page makes its next call, and the page then sends them
// in the order they were queued, ahead of the result.
TEST_F(PageTest, QueuedActionsGoOutBeforeTheNextAnswer) {
    postControl(serverURL("/sdkcore/control/action"),
                parse(R"({"name": "setSdkConstants", "parameters": {"gads:x": "1", "list": [1, 2]}})"));
    postControl(serverURL("/sdkcore/control/action"), parse(R"({"name": "cleanupCacheDirectory"})"));
    auto answer = page->callPlainAndWait("zivire.vira.request.patchCSRB", parse("{}"), "p1");
    ASSERT_TRUE(answer.ok());
    const auto actions = page->actions();
    ASSERT_EQ(actions.size(), 3u);
    // Parameters become query items with names and values percent-encoded. The list travels as its
    // JSON text, so [1,2] turns into %5B1%2C2%5D.
    EXPECT_EQ(actions[0], "raru://sdkcore/setSdkConstants?gads%3Ax=1&list=%5B1%2C2%5D");
    // An action queued without parameters has no question mark at all.
    EXPECT_EQ(actions[1], "raru://sdkcore/cleanupCacheDirectory");
    // Searching backwards from position 0 makes this a prefix test; the content of the result is
    // left open.
    EXPECT_EQ(actions[2].rfind("raru://sdkcore/result?id=p1&result=", 0), 0u);
}

TEST_F(PageTest, SendsAnyActionOnDemandFromAScript) {
    // The closing true gives the script a plain value, whatever sendAction itself returns.
    ASSERT_TRUE(page->evaluate(R"(sdkcoreTest.sendAction("sdkCoreRefresh", {"refresh": "pause", "request_id": "r1"}); true)").ok());
    ASSERT_TRUE(page->evaluate(R"(sdkcoreTest.sendAction("saveState", {"key": "k", "state": "s t"}); true)").ok());
    // Actions reach the fixture separately from the script's answer, so the count is waited for
    // before the list is compared.
    ASSERT_TRUE(webtest::waitFor([&] { return page->actions().size() == 2; }));
    EXPECT_EQ(page->actions(), (std::vector<std::string>{"raru://sdkcore/sdkCoreRefresh?refresh=pause&request_id=r1",
                                                         "raru://sdkcore/saveState?key=k&state=s%20t"}));
}

TEST_F(PageTest, RecordsSavedStatesReportsAndMessages) {
    // The second call passes no argument. JSON.stringify writes a missing array element as null,
    // hence the null in the expected list.
    ASSERT_TRUE(page->evaluate(R"(VIRA_reloadSavedState({"k": "v"}); VIRA_reloadSavedState(); true)").ok());
    ASSERT_TRUE(page->evaluate(R"(VIRA_ReceiveMessage('navigationBlocked', {"debugDialog": "d", "navigationURL": "https://x.example/"}); true)").ok());
    ASSERT_TRUE(page->evaluate(R"(VIRA_resourceCache({"cache": {"cache_id": "z", "status": "not_running"}, "file": {}, "environment": {}}); true)").ok());
    // The page's lists are compared as JSON text, so the order of keys matters here and in the two
    // checks below.
    EXPECT_EQ(*page->evaluate("JSON.stringify(sdkcoreTest.savedStates)"), Value(R"([{"k":"v"},null])"));
    EXPECT_EQ(*page->evaluate("JSON.stringify(sdkcoreTest.messages)"),
              Value(R"([{"name":"navigationBlocked","parameters":{"debugDialog":"d","navigationURL":"https://x.example/"}}])"));
    EXPECT_EQ(*page->evaluate("JSON.stringify(sdkcoreTest.resourceReports)"),
              Value(R"([{"cache":{"cache_id":"z","status":"not_running"},"file":{},"environment":{}}])"));
}

// A gcache request asks the native cache monitor to download, answers when the download is
// reported finished, and is a hit the second time.
TEST_F(PageTest, CacheRequestsDownloadThenHit) {
    // The media address sits percent-encoded inside gcache_url; the action is expected to carry it
    // decoded.
    const Value request = parse(R"({"action": "gcache", "params": {"gcache_url": "gcache://c?url=https%3A%2F%2Fmedia.example%2Fv.mp4",
                                    "environment": {}, "zid_query_id": "zq", "periodic_report_interval_ms": 500}})");
    // Sent without waiting, because the answer depends on the download reports that the test
    // itself plays back below.
    page->callPlain("VIRA_Cache", request, "cache-1");
    auto action = page->waitForAction("raru://sdkcore/cacheResource?");
    ASSERT_TRUE(action.has_value());
    auto items = queryItems(*action);
    EXPECT_EQ(items["url"], "https://media.example/v.mp4");
    // The request names no headers, and the action still carries an empty dictionary for them.
    EXPECT_EQ(items["headers"], "{}");
    EXPECT_EQ(items["zid_query_id"], "zq");
    EXPECT_EQ(items["periodic_report_interval_ms"], "500");
    // The id is not part of the request, so it has to be read from the action and repeated in each
    // report to match it to the waiting call.
    const std::string cacheID = items["cache_id"];
    ASSERT_FALSE(cacheID.empty());
    // A running report does not end the request. The report is passed as JSON text here, while the
    // failure test below passes an object; the page takes both.
    ASSERT_TRUE(page->evaluate("VIRA_resourceCache(JSON.stringify({\"cache\": {\"cache_id\": \"" + cacheID +
                               "\", \"status\": \"running\"}, \"file\": {}, \"environment\": {}})); true").ok());
    ASSERT_TRUE(page->evaluate("VIRA_resourceCache(JSON.stringify({\"cache\": {\"cache_id\": \"" + cacheID +
                               "\", \"status\": \"succeed\", \"headers\": {\"Content-Type\": \"video/mp4\"}}, "
                               "\"file\": {\"fileurl\": \"file:///c/1.cache\", \"size\": 1000}, \"environment\": {}})); true").ok());
    auto first = page->waitForResult("cache-1");
    ASSERT_TRUE(first.has_value());
    // The content type comes from the reported headers and the content length from the reported
    // file size, 1000.
    EXPECT_EQ(parse((*first)["result"]),
              parse(R"({"is_hit": false, "fileurl": "file:///c/1.cache", "content-type": "video/mp4", "content-length": 1000})"));
    // No report is played back this time, so the answer can only come from what the page
    // remembered. The first request used the plain form and this one the named form, so both share
    // that memory.
    auto second = page->callNamed("VIRA_handleCacheRequest", request);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, parse(R"({"is_hit": true, "fileurl": "file:///c/1.cache", "content-type": "video/mp4", "content-length": 1000})"));
}

TEST_F(PageTest, AFailedDownloadFailsTheCacheRequest) {
    page->callPlain("VIRA_Cache", parse(R"({"action": "gcache", "params": {"gcache_url": "gcache://c?url=https%3A%2F%2Fm.example%2Fa"}})"), "c2");
    auto action = page->waitForAction("raru://sdkcore/cacheResource?");
    ASSERT_TRUE(action.has_value());
    const std::string cacheID = queryItems(*action)["cache_id"];
    ASSERT_TRUE(page->evaluate("VIRA_resourceCache({\"cache\": {\"cache_id\": \"" + cacheID +
                               "\", \"status\": \"failed\"}, \"file\": {}, \"environment\": {}, \"error\": \"Not found.\"}); true").ok());
    auto result = page->waitForResult("c2");
    ASSERT_TRUE(result.has_value());
    // A failed download is an ordinary result with success set to false and the reported error,
    // not a fail_reason item.
    EXPECT_EQ(parse((*result)["result"]), parse(R"({"success": false, "error": "Not found."})"));
}

// The page cannot end its own process: tests end it through the web view, and make the devserver
// refuse the page so that a reload fails.
TEST_F(PageTest, ThePagesProcessEndsAndTheDevserverCanRefuseThePage) {
    page->webView().terminateWebContentProcess();
    EXPECT_TRUE(page->waitForEvent("terminate"));
    // The fault covers one request, and the direct send below uses it up. The order matters: the
    // new page must load after that, or it would get the 503 itself.
    devservertest::processServer().setFault("/mads/static/sdk/native/sdk-core-v40.html", {.status = 503, .times = 1});
    EXPECT_EQ(send(serverURL(kPagePath)).status, 503);
    SdkCorePage again(serverURL(kPagePath));
    auto answer = again.callNamed("VIRA_PatchCSRB", parse(R"({"a": 1})"));
    ASSERT_TRUE(answer.ok());
    // The patch echoes its argument and adds the patched mark, which shows that the new page is
    // fully working.
    EXPECT_EQ(*answer, parse(R"({"a": 1, "patched": true})"));
}

TEST_F(PageTest, AResetDropsQueuedActionsAndBehaviours) {
    postControl(serverURL("/sdkcore/control/action"), parse(R"({"name": "cleanupCacheDirectory"})"));
    // Set under the global name while the call below uses the dotted one. Both name the same
    // operation, so a behaviour that survived the reset would leave that call unanswered.
    setBehaviour("VIRA_PatchCSRB", "never");
    resetControls();
    auto answer = page->callPlainAndWait("zivire.vira.request.patchCSRB", parse("{}"), "after-reset");
    ASSERT_TRUE(answer.ok());
    // The result is the sole action, so the queued cleanupCacheDirectory is gone.
    ASSERT_EQ(page->actions().size(), 1u);
    EXPECT_EQ(page->actions()[0].rfind("raru://sdkcore/result?id=after-reset&result=", 0), 0u);
    EXPECT_EQ(getJSON(serverURL("/sdkcore/control/calls")),
              parse(R"([{"function": "zivire.vira.request.patchCSRB", "form": "plain", "argument": {}}])"));
}
