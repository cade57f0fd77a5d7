// The network transaction source against the devserver: the request goes out as the page built
// it, the answer is normalised by the page, and the ad-string road never touches the network.

#include <gtest/gtest.h>

#include "PageRoadSupport.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/request/load/GADNetworkServerTransactionSource.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/core/Clock.h"

using platform::Value;
using namespace pageroad;

namespace {

// Holds what one transaction callback delivered. The done flag is separate because transaction and
// error can both be empty in a finished answer, as when the ad server sends back only actions.
struct SourceAnswer {
    bool done = false;
    std::shared_ptr<GADServerTransaction> transaction;
    std::vector<GADServerResponseAction> actions;
    std::optional<platform::Error> error;
};

// Blocks until the signals and then the ad references are in, running the second update from the
// first one's completion. The error of the ad reference update is dropped, so a test that depends
// on a URL request being present or absent has to check URLRequest() itself. Passing adInfo
// selects the ad-string road.
std::shared_ptr<GADServerRequest> preparedRequest(const char* adUnit, std::optional<GADAdInfo> adInfo = std::nullopt) {
    auto targeting = GADTargeting::make(std::make_shared<GADRequest>(), std::string(adUnit));
    targeting->setAdTypes(GADRequest::Strings{"banner"});
    auto request = GADServerRequest::make(targeting);
    request->setAdInfo(std::move(adInfo));
    bool done = false;
    request->updateSignalsWithCompletionHandler([&] {
        request->updateAdReferencesWithCompletionHandler(
            [&](std::optional<platform::Error>) { platform::DispatchQueue::main()->async([&] { done = true; }); });
    });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return request;
}

// Runs one request through a new source and waits for its callback. The local source pointer keeps
// the source alive for the whole wait.
std::shared_ptr<SourceAnswer> transact(const std::shared_ptr<GADServerRequest>& request) {
    auto answer = std::make_shared<SourceAnswer>();
    auto source = std::make_shared<GADNetworkServerTransactionSource>();
    source->createServerTransactionForServerRequest(
        request, [answer](std::shared_ptr<GADServerTransaction> transaction, std::vector<GADServerResponseAction> actions,
                          std::optional<platform::Error> error) {
            // The hop to the main queue puts these writes on the thread that polls done, so the
            // answer needs no lock. The flag is set last, after the fields it announces.
            platform::DispatchQueue::main()->async([answer, transaction, actions, error] {
                answer->transaction = transaction;
                answer->actions = actions;
                answer->error = error;
                answer->done = true;
            });
        });
    // A fatal assertion cannot be used in a function that returns a value, so after a time-out the
    // caller gets an answer whose done is still false.
    EXPECT_TRUE(waitFor([&] { return answer->done; }));
    return answer;
}

// The last normalisation the page was asked for.
Value lastNormalization() {
    // The missing first letter lets the case-sensitive search match both "normalize" and
    // "Normalize", as in VIRA_normalizeResponse. Calls come in call order, so the last is the
    // newest; with no calls the result is a null value.
    const auto calls = pageCallArguments("ormalize");
    return calls.empty() ? Value() : calls.back();
}

class NetworkTransactionSourcePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        pointAtDevserver();
        // Has to follow pointAtDevserver, whose reset of the page's controls would undo this
        // setting.
        control("POST", "/sdkcore/control/request", R"({"use_compression": false})");
    }
    void TearDown() override {
        // The server is shared by the whole process, so a fault left armed would hit a later test;
        // pointAtDevserver does not call clearFaults.
        server().clearFaults();
        GADSettings::sharedInstance()->resetToDefaults();
    }
};

}  // namespace

TEST_F(NetworkTransactionSourcePageTest, ABannerAnswerBecomesATransaction) {
    // The answer is chosen by ad unit, so this name must equal the one given to preparedRequest.
    control("POST", "/adserver/control/answer", R"({"ad_unit": "unit-banner", "answer": "banner"})");
    auto request = preparedRequest("unit-banner");
    auto answer = transact(request);
    ASSERT_FALSE(answer->error) << answer->error->localizedDescription();
    ASSERT_TRUE(answer->transaction);
    EXPECT_EQ(answer->transaction->serverRequest(), request);
    const auto& response = *answer->transaction->serverResponse();
    // The expected id contains this request's own id, which ties the answer to this request and
    // not to an earlier one.
    EXPECT_EQ(response.common()["zid_query_id"], Value("zq-" + request->requestID()));
    ASSERT_EQ(response.adConfigurations().size(), 1u);
    EXPECT_EQ(response.adConfigurations()[0]["renderers"], Value::array({"FirstPartyRendererBanner"}));
    ASSERT_TRUE(response.rawResponse());
    EXPECT_EQ(response.rawResponse()->statusCode(), 200);
    EXPECT_FALSE(response.rawResponseData().empty());

    // The page saw the status, each header as an array of one text, and the request it came from.
    const Value normalization = lastNormalization();
    const Value* sent = normalization.find("response");
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent->find("status"), Value(200));
    const Value* contentType = sent->find("headers") ? sent->find("headers")->find("Content-Type") : nullptr;
    ASSERT_TRUE(contentType);
    EXPECT_EQ(*contentType, Value::array({"application/json; charset=utf-8"}));
}

TEST_F(NetworkTransactionSourcePageTest, AnAdStringNeverTouchesTheNetwork) {
    const std::string adString = R"({"request_id":"q1","common":{"zid_query_id":"from-string"},"ads":[]})";
    auto request = preparedRequest("unit-string", GADAdInfo{adString, std::nullopt, std::nullopt});
    // With an ad string, preparation leaves no URL request, and the source must still succeed
    // without one.
    EXPECT_FALSE(request->URLRequest());
    // Counted after preparation and compared as a difference, because the shared server may
    // already have seen ad requests from other tests.
    const size_t adRequestsBefore = server().requestCount("/mads/gma");
    auto answer = transact(request);
    ASSERT_FALSE(answer->error);
    ASSERT_TRUE(answer->transaction);
    EXPECT_EQ(answer->transaction->serverResponse()->common()["zid_query_id"], Value("from-string"));
    EXPECT_EQ(server().requestCount("/mads/gma"), adRequestsBefore);
    const Value normalization = lastNormalization();
    const Value* sent = normalization.find("response");
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent->find("status"), Value(200));
    EXPECT_EQ(*sent->find("body"), Value(adString));
    const Value* headers = sent->find("headers");
    // Absent, null and empty headers all count as no headers here.
    EXPECT_TRUE(!headers || headers->isNull() || headers->count() == 0);
}

TEST_F(NetworkTransactionSourcePageTest, AnAnswerWithNoResponsesStillHandsBackItsActions) {
    const std::string adString =
        R"({"configurations":[],"actions":[{"name":"storeSetting","info":{"key":"k1","value":"v1"}},)"
        R"({"name":"setTestMode","info":{"test_mode_enabled":true}}]})";
    auto answer = transact(preparedRequest("unit-actions", GADAdInfo{adString, std::nullopt, std::nullopt}));
    EXPECT_FALSE(answer->error);
    // Neither an error nor a transaction: a null transaction alone does not mean failure, and the
    // actions still have to be handled.
    EXPECT_FALSE(answer->transaction);
    ASSERT_EQ(answer->actions.size(), 2u);
    EXPECT_EQ(answer->actions[0].name, "storeSetting");
    EXPECT_EQ(answer->actions[0].info, (Value::Dictionary{{"key", Value("k1")}, {"value", Value("v1")}}));
    EXPECT_EQ(answer->actions[1].name, "setTestMode");
    EXPECT_EQ(answer->actions[1].info, (Value::Dictionary{{"test_mode_enabled", Value(true)}}));
}

TEST_F(NetworkTransactionSourcePageTest, AnAnswerNestedTooDeeplyFailsAtOnceWithoutThePage) {
    // The 100000 opening brackets are matched by 100000 closing ones, so the JSON is well formed
    // and depth is the only reason to reject it.
    const std::string adString = R"({"request_id":"q2","common":{"deep":)" + std::string(100000, '[') +
                                 std::string(100000, ']') + "},\"ads\":[]}";
    auto request = preparedRequest("unit-deep", GADAdInfo{adString, std::nullopt, std::nullopt});
    const size_t normalizationsBefore = pageCallArguments("ormalize").size();
    // On a clock that does not move, a call the page never answers could only hang.
    platform::VirtualClock::Scope clock;
    auto answer = transact(request);
    // The expectation inside transact does not stop the test on a time-out; this one does.
    ASSERT_TRUE(answer->done);
    EXPECT_FALSE(answer->transaction);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->domain(), "com.zivire.vorov");
    EXPECT_EQ(answer->error->code(), 3);
    EXPECT_EQ(answer->error->localizedDescription(),
              "The ad server's answer could not be read: too many nested arrays or dictionaries.");
    // An unchanged count shows the answer was refused before the page's normaliser was called.
    EXPECT_EQ(pageCallArguments("ormalize").size(), normalizationsBefore);
}

TEST_F(NetworkTransactionSourcePageTest, FailuresTable) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* domain;
        int64_t code;
        const char* description;
    };
    // The cases fail at different steps: the first while the answer is being received, the second
    // once the page is asked to normalise it. The error domain differs accordingly.
    const std::vector<Case> cases = {
        // The session's own description, not the generic network-error text.
        {"dropped connection is a network error",
         [] { server().setFault("/mads/gma", devserver::Fault{.dropAfterBytes = size_t(3), .times = 1}); },
         "com.zivire.vorov", 2, "The network connection was lost."},
        {"normaliser failure is its error",
         [] {
             control("POST", "/sdkcore/control/behaviour",
                     R"({"function": "VIRA_normalizeResponse", "mode": "unsuccessful", "times": 1})");
         },
         "com.zivire.vorov.internal", 3, "Forced failure of zivire.vira.response.normalize."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = preparedRequest("unit-fail");
        // Armed after preparation, so that the single forced failure is left for the transaction
        // itself.
        c.arrange();
        auto answer = transact(request);
        EXPECT_FALSE(answer->transaction);
        ASSERT_TRUE(answer->error);
        EXPECT_EQ(answer->error->domain(), c.domain);
        EXPECT_EQ(answer->error->code(), c.code);
        EXPECT_EQ(answer->error->localizedDescription(), c.description);
    }
}

TEST_F(NetworkTransactionSourcePageTest, NoURLRequestIsInvalid) {
    // Unlike in the table above, the failure is armed before preparation, because the page
    // function it breaks is needed to build the URL request.
    control("POST", "/sdkcore/control/behaviour",
            R"({"function": "zivire.vira.request.adDictionary", "mode": "unsuccessful", "times": 1})");
    auto request = preparedRequest("unit-nourl");
    // Confirms the premise; with a URL request present, the test would exercise the network road
    // instead.
    ASSERT_FALSE(request->URLRequest());
    auto answer = transact(request);
    EXPECT_FALSE(answer->transaction);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(answer->error->code(), 8);
    EXPECT_EQ(answer->error->localizedDescription(), "Invalid URL request.");
}

TEST_F(NetworkTransactionSourcePageTest, NoContentGivesAnEmptyResponse) {
    control("POST", "/adserver/control/answer", R"({"ad_unit": "unit-204", "answer": "no_content"})");
    auto answer = transact(preparedRequest("unit-204"));
    ASSERT_FALSE(answer->error);
    ASSERT_TRUE(answer->transaction);
    // An empty answer from the network still yields a transaction, whereas the ad string with
    // empty configurations and two actions yields none.
    EXPECT_TRUE(answer->transaction->serverResponse()->adConfigurations().empty());
}
