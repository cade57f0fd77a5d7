// The server request against the devserver's SDK Core page: the signals go to the page, its ad
// dictionary becomes the URL request, and the page's failures become the request's errors.

#include <gtest/gtest.h>

#include <cstdlib>

#include "PageRoadSupport.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/rules/GADPatternMatchingRules.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "platform/core/Clock.h"
#include "platform/util/Brotli.h"

using platform::Value;
using namespace pageroad;

namespace {

// The request itself is left empty. The ad unit comes out as the "slotname" signal, by which the
// tests pick their own call out of those the page recorded, so each request in a test needs a
// different one.
std::shared_ptr<GADTargeting> bannerTargeting(const char* adUnit) {
    auto targeting = GADTargeting::make(std::make_shared<GADRequest>(), std::string(adUnit));
    targeting->setAdTypes(GADRequest::Strings{"banner"});
    return targeting;
}

// Held by shared pointer, so a completion that comes after a wait has given up still has somewhere
// to write.
struct References {
    bool done = false;
    std::optional<platform::Error> error;
};

// Collects the signals and the ad references, as the ad source does.
std::shared_ptr<References> buildReferences(const std::shared_ptr<GADServerRequest>& request) {
    // The two steps are nested because the page is asked for the ad dictionary with the signals of
    // the first step. The outer closure holds the request, which keeps it alive for callers that
    // pass a temporary and keep only the outcome.
    auto outcome = std::make_shared<References>();
    request->updateSignalsWithCompletionHandler([request, outcome] {
        request->updateAdReferencesWithCompletionHandler([outcome](std::optional<platform::Error> error) {
            // Moved to the main queue, with the error written before `done`, so a wait that sees
            // `done` can read the error.
            platform::DispatchQueue::main()->async([outcome, error] {
                outcome->error = error;
                outcome->done = true;
            });
        });
    });
    return outcome;
}

// Absent bytes and empty bytes both give an empty string, so a caller that must tell them apart
// needs a check of its own.
std::string text(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Set in a child process, where no SDK Core page has been loaded yet.
constexpr const char* kFreshProcessVariable = "SONVALE_SERVER_REQUEST_FRESH_PROCESS";

class ServerRequestPageTest : public ::testing::Test {
protected:
    void SetUp() override { pointAtDevserver(); }
    // Faults and settings belong to the shared server and the shared settings object, so both are
    // undone after every test, including one that an assertion ended early.
    void TearDown() override {
        server().clearFaults();
        GADSettings::sharedInstance()->resetToDefaults();
    }

    // A request whose ad-dictionary call the page never answers, run to its time-out on `clock`;
    // its references' outcome.
    static std::shared_ptr<References> timeOutAdDictionary(const char* slot, platform::VirtualClock& clock) {
        // The page still receives and records the call in this mode, which is what the wait below
        // relies on; only the answer stays out.
        control("POST", "/sdkcore/control/behaviour",
                R"({"function": "zivire.vira.request.adDictionary", "mode": "never"})");
        auto outcome = buildReferences(GADServerRequest::make(bannerTargeting(slot)));
        // The clock may move only after the call has reached the page. Advanced earlier, it would
        // pass before the time-out had begun to run, and the request would then wait for more
        // virtual time than the steps below give it.
        EXPECT_TRUE(waitFor([&] {
            auto calls = control("GET", "/sdkcore/control/calls");
            if (!calls.isArray()) return false;
            for (const auto& call : *calls.asArray()) {
                // Calls without an argument or a slot name are passed over. Matching the slot
                // keeps a call recorded for an earlier request from ending the wait too soon.
                const auto* argument = call.find("argument");
                const auto* slotName = argument ? argument->find("slotname") : nullptr;
                if (slotName && *slotName == Value(slot)) return true;
            }
            return false;
        }));
        // The two steps bracket the limit: nothing may have ended at 9.9 virtual seconds, and the
        // request must end once 10.1 have passed. A changed time-out in the request needs both
        // numbers changed here.
        clock.advance(9.9);
        EXPECT_FALSE(outcome->done);
        clock.advance(0.2);
        EXPECT_TRUE(waitFor([&] { return outcome->done; }));
        return outcome;
    }
};

}  // namespace

TEST_F(ServerRequestPageTest, ThePagesAdDictionaryBecomesAFormPost) {
    // Without compression the body can be compared as text with the post string.
    control("POST", "/sdkcore/control/request", R"({"use_compression": false})");
    auto request = GADServerRequest::make(bannerTargeting("unit-post"));
    auto outcome = buildReferences(request);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    // The message is evaluated only when the assertion fails, that is, when there is an error to
    // dereference.
    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    auto urlRequest = request->URLRequest();
    ASSERT_TRUE(urlRequest);
    EXPECT_EQ(urlRequest->url()->absoluteString(), server().baseURL() + "/mads/gma");
    EXPECT_EQ(urlRequest->httpMethod(), "POST");
    EXPECT_EQ(urlRequest->valueForHTTPHeaderField("Content-Type"),
              std::optional<std::string>("application/x-www-form-urlencoded; charset=UTF-8"));
    EXPECT_FALSE(urlRequest->valueForHTTPHeaderField("Content-Encoding"));
    // A missing body reads as "" and a missing post string as "-", so the comparison cannot pass
    // by both being absent.
    EXPECT_EQ(text(urlRequest->httpBody()), request->postBodyString().value_or("-"));
    EXPECT_NE(request->postBodyString().value_or("").find("format=banner"), std::string::npos);
    EXPECT_FALSE(request->requestID().empty());
    // The identifier is the same in the request and in its context's user info, so whatever is
    // handed only the context can still name the request.
    EXPECT_EQ(request->context()->userInfo()["request_id"], Value(request->requestID()));
    EXPECT_EQ(request->baseURL()->absoluteString(), server().baseURL() + "/");
    // The page saw the signals the request collected, with the request keys of the targeting.
    EXPECT_EQ(request->signals()["slotname"], Value("unit-post"));
}

TEST_F(ServerRequestPageTest, CompressionAskedByThePageSendsBrotli) {
    control("POST", "/sdkcore/control/request", R"({"use_compression": true})");
    auto request = GADServerRequest::make(bannerTargeting("unit-br"));
    auto outcome = buildReferences(request);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_FALSE(outcome->error);
    // Both are needed before the body is dereferenced for decompression.
    auto urlRequest = request->URLRequest();
    ASSERT_TRUE(urlRequest && urlRequest->httpBody());
    EXPECT_EQ(urlRequest->valueForHTTPHeaderField("Content-Encoding"), std::optional<std::string>("br"));
    // The post string stays uncompressed: only the bytes sent change, and unpacking them gives
    // back the same text.
    EXPECT_EQ(text(platform::brotliDecompress(*urlRequest->httpBody(), 1 << 22)), request->postBodyString());
}

// In this form the parameters move from the body into the URL, so "format=banner" is looked for
// there and the body must be absent. The page's "cookies_include" of false has to come out as a
// request that does not handle cookies.
TEST_F(ServerRequestPageTest, TheQueryFormIsAGetWithCookiesAsThePageSays) {
    control("POST", "/sdkcore/control/request", R"({"form": "query", "cookies_include": false})");
    auto request = GADServerRequest::make(bannerTargeting("unit-get"));
    auto outcome = buildReferences(request);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_FALSE(outcome->error);
    auto urlRequest = request->URLRequest();
    ASSERT_TRUE(urlRequest);
    EXPECT_EQ(urlRequest->httpMethod(), "GET");
    EXPECT_FALSE(urlRequest->httpBody());
    EXPECT_FALSE(urlRequest->httpShouldHandleCookies());
    EXPECT_NE(urlRequest->url()->absoluteString().find("format=banner"), std::string::npos);
}

// An answer reporting failure gives code 0 in the public error domain, unlike a time-out, which
// has code 2 in the internal one. No URL request may be left behind for a caller to send.
TEST_F(ServerRequestPageTest, APageFailureIsAnInvalidRequest) {
    control("POST", "/sdkcore/control/behaviour", R"({"function": "zivire.vira.request.adDictionary", "mode": "unsuccessful"})");
    auto request = GADServerRequest::make(bannerTargeting("unit-fail"));
    auto outcome = buildReferences(request);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), "com.zivire.vorov");
    EXPECT_EQ(outcome->error->code(), 0);
    EXPECT_EQ(outcome->error->localizedDescription(), "Request Error: Invalid request.");
    EXPECT_FALSE(request->URLRequest());
}

TEST_F(ServerRequestPageTest, APageThatNeverAnswersTimesOutOnTheVirtualClock) {
    // The page is loaded first, so that only the ad-dictionary call waits on the virtual clock.
    auto warmUp = buildReferences(GADServerRequest::make(bannerTargeting("unit-warm")));
    ASSERT_TRUE(waitFor([&] { return warmUp->done; }));
    // Installed after the warm-up, which has to finish in real time. The scope lasts to the end of
    // the test.
    platform::VirtualClock::Scope clock;
    auto outcome = timeOutAdDictionary("unit-never", clock.clock());
    ASSERT_TRUE(outcome->done && outcome->error);
    EXPECT_EQ(outcome->error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(outcome->error->code(), 2);
    EXPECT_EQ(outcome->error->localizedDescription(), "Building an ad URL timed out.");
}

// Only time-outs in a row count against the page: a failure of another kind between two of
// them starts the count again, as a success does.
TEST_F(ServerRequestPageTest, AFailureThatIsNoTimeOutStartsThePagesTimeOutCountAgain) {
    // With a limit of two, the sequence below is time-out, other failure, time-out. The count goes
    // 1, 0, 1 and never reaches 2. If the failure in the middle left the count alone, the third
    // request would bring it to 2 and the page would be given up.
    setSettings({{"sdk_core_refresh_timeout_count", Value(2)}});
    auto warmUp = buildReferences(GADServerRequest::make(bannerTargeting("unit-count-warm")));
    ASSERT_TRUE(waitFor([&] { return warmUp->done; }));
    ASSERT_FALSE(warmUp->error);
    // Kept to compare with at the end: the same context object means that the page was not
    // replaced.
    auto page = GADJSContextController::sharedInstance()->SDKCoreContext();
    ASSERT_TRUE(page);
    platform::VirtualClock::Scope clock;
    ASSERT_EQ(timeOutAdDictionary("unit-count-1", clock.clock())->error->code(), 2);

    // Replaces the "never" mode that the helper set for this function; the helper sets it again
    // for the third request.
    control("POST", "/sdkcore/control/behaviour", R"({"function": "zivire.vira.request.adDictionary", "mode": "unsuccessful"})");
    auto failed = buildReferences(GADServerRequest::make(bannerTargeting("unit-count-2")));
    ASSERT_TRUE(waitFor([&] { return failed->done; }));
    ASSERT_TRUE(failed->error);
    EXPECT_EQ(failed->error->code(), 0);

    ASSERT_EQ(timeOutAdDictionary("unit-count-3", clock.clock())->error->code(), 2);
    EXPECT_EQ(GADJSContextController::sharedInstance()->SDKCoreContext(), page) << "the page was taken for dead";
}

// The page's own load error reaches the request unchanged.
TEST_F(ServerRequestPageTest, APageThatCannotLoadFailsTheRequestWithItsOwnError) {
    // The fault below only matters while the page is still to be loaded. In a process where an
    // earlier test has loaded it, the request would succeed, so the test runs only with the
    // variable set.
    if (!std::getenv(kFreshProcessVariable)) GTEST_SKIP() << "runs in a fresh process";
    setSettings({{"sdk_core_url_session", Value(true)}});
    // The status reappears at the end of the error's text, which shows that the request reports
    // the loading error itself and not its general "Invalid request" one.
    devserver::Fault fault;
    fault.status = 500;
    server().setFault("/mads/static/sdk/native/sdk-core-v40.html", fault);
    auto request = GADServerRequest::make(bannerTargeting("unit-no-page"));
    auto outcome = buildReferences(request);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->localizedDescription(), "Invalid HTTP status code when requesting SDK Core. Code: 500");
    EXPECT_FALSE(request->URLRequest());
}

// Starts the test above in a process of its own, with the variable that lets it run. The name is
// given as text, so renaming the fixture or the test means changing it here too. The child's
// output is shown on failure.
TEST(ServerRequestPageInFreshProcesses, APageThatCannotLoad) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("ServerRequestPageTest.APageThatCannotLoadFailsTheRequestWithItsOwnError",
                                               kFreshProcessVariable, "1", output))
        << output;
}

TEST_F(ServerRequestPageTest, ASampledRequestHandsThePageTheClientSideRebuild) {
    setSettings({{"logger_reporting_probability", Value("2")},
                 {"client_pat", Value(R"([{"u": "https://ads.example/mads/gma", "i": {"sz": "320x50"}}])")}});
    // The logger and the rule cache work from state derived from the settings, so both are brought
    // up to date after the settings change and before the first request.
    GADEventLogger::sharedInstance()->updateLoggingState();
    GADPatternMatchingFlagCache::sharedInstance()->updatePatternMatchingRules();
    // The same request is made with the ratio at "0" and at "1", so the output is tied to the
    // sampling and not just to the rule being present. Separate slots keep the two calls apart in
    // the page's record.
    const struct {
        const char* ratio;
        const char* slot;
        bool attached;
    } cases[] = {{"0", "unit-csrb-off", false}, {"1", "unit-csrb-on", true}};
    for (const auto& c : cases) {
        setSettings({{"csrb_l_r", Value(c.ratio)}});
        auto outcome = buildReferences(GADServerRequest::make(bannerTargeting(c.slot)));
        ASSERT_TRUE(waitFor([&] { return outcome->done; }));
        ASSERT_FALSE(outcome->error);
        // Holds a copy, as the list of arguments is gone after the loop. If several calls match
        // the slot, the last one counts.
        std::optional<Value> seen;
        for (const auto& argument : pageCallArguments("dDictionary")) {
            const auto* slot = argument.find("slotname");
            if (slot && *slot == Value(c.slot)) seen = argument;
        }
        ASSERT_TRUE(seen) << c.slot;
        const Value* output = seen->find("csrb_output");
        // Checks both directions: the output must be missing at ratio "0" and present at "1". The
        // first case has nothing more to compare and goes on to the next.
        ASSERT_EQ(output != nullptr, c.attached) << c.slot;
        if (!output) continue;
        EXPECT_EQ(output->find("url") ? *output->find("url") : Value(), Value("https://ads.example/mads/gma?sz=320x50"));
        EXPECT_EQ(output->find("c_params") ? *output->find("c_params") : Value(), Value("sz=320x50"));
    }
    // TearDown resets the settings but does not update the logger, so its state is brought back
    // here, by a changed setting followed by another update.
    setSettings({{"logger_reporting_probability", Value("-1")}});
    GADEventLogger::sharedInstance()->updateLoggingState();
}
