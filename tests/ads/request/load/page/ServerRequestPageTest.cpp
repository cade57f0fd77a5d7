// The server request against the devserver's SDK Core page: the signals go to the page, its ad
// dictionary becomes the URL request, and the page's failures become the request's errors.

#include <gtest/gtest.h>

#include "PageRoadSupport.h"
#include "ads/core/errors/GADErrors.h"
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

std::shared_ptr<GADTargeting> bannerTargeting(const char* adUnit) {
    auto targeting = GADTargeting::make(std::make_shared<GADRequest>(), std::string(adUnit));
    targeting->setAdTypes(GADRequest::Strings{"banner"});
    return targeting;
}

struct References {
    bool done = false;
    std::optional<platform::Error> error;
};

// Collects the signals and the ad references, as the ad source does.
std::shared_ptr<References> buildReferences(const std::shared_ptr<GADServerRequest>& request) {
    auto outcome = std::make_shared<References>();
    request->updateSignalsWithCompletionHandler([request, outcome] {
        request->updateAdReferencesWithCompletionHandler([outcome](std::optional<platform::Error> error) {
            platform::DispatchQueue::main()->async([outcome, error] {
                outcome->error = error;
                outcome->done = true;
            });
        });
    });
    return outcome;
}

std::string text(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

class ServerRequestPageTest : public ::testing::Test {
protected:
    void SetUp() override { pointAtDevserver(); }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

}  // namespace

TEST_F(ServerRequestPageTest, ThePagesAdDictionaryBecomesAFormPost) {
    control("POST", "/sdkcore/control/request", R"({"use_compression": false})");
    auto request = GADServerRequest::make(bannerTargeting("unit-post"));
    auto outcome = buildReferences(request);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    auto urlRequest = request->URLRequest();
    ASSERT_TRUE(urlRequest);
    EXPECT_EQ(urlRequest->url()->absoluteString(), server().baseURL() + "/mads/gma");
    EXPECT_EQ(urlRequest->httpMethod(), "POST");
    EXPECT_EQ(urlRequest->valueForHTTPHeaderField("Content-Type"),
              std::optional<std::string>("application/x-www-form-urlencoded; charset=UTF-8"));
    EXPECT_FALSE(urlRequest->valueForHTTPHeaderField("Content-Encoding"));
    EXPECT_EQ(text(urlRequest->httpBody()), request->postBodyString().value_or("-"));
    EXPECT_NE(request->postBodyString().value_or("").find("format=banner"), std::string::npos);
    EXPECT_FALSE(request->requestID().empty());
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
    auto urlRequest = request->URLRequest();
    ASSERT_TRUE(urlRequest && urlRequest->httpBody());
    EXPECT_EQ(urlRequest->valueForHTTPHeaderField("Content-Encoding"), std::optional<std::string>("br"));
    EXPECT_EQ(text(platform::brotliDecompress(*urlRequest->httpBody(), 1 << 22)), request->postBodyString());
}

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
    control("POST", "/sdkcore/control/behaviour", R"({"function": "zivire.vira.request.adDictionary", "mode": "never"})");
    platform::VirtualClock::Scope clock;
    auto request = GADServerRequest::make(bannerTargeting("unit-never"));
    auto outcome = buildReferences(request);
    ASSERT_TRUE(waitFor([&] {
        auto calls = control("GET", "/sdkcore/control/calls");
        if (!calls.isArray()) return false;
        for (const auto& call : *calls.asArray()) {
            const auto* argument = call.find("argument");
            const auto* slot = argument ? argument->find("slotname") : nullptr;
            if (slot && *slot == Value("unit-never")) return true;
        }
        return false;
    }));
    clock->advance(9.9);
    EXPECT_FALSE(outcome->done);
    clock->advance(0.2);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(outcome->error->code(), 2);
    EXPECT_EQ(outcome->error->localizedDescription(), "Building an ad URL timed out.");
}

TEST_F(ServerRequestPageTest, ASampledRequestHandsThePageTheClientSideRebuild) {
    setSettings({{"logger_reporting_probability", Value("2")},
                 {"client_pat", Value(R"([{"u": "https://ads.example/mads/gma", "i": {"sz": "320x50"}}])")}});
    GADEventLogger::sharedInstance()->updateLoggingState();
    GADPatternMatchingFlagCache::sharedInstance()->updatePatternMatchingRules();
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
        std::optional<Value> seen;
        for (const auto& argument : pageCallArguments("dDictionary")) {
            const auto* slot = argument.find("slotname");
            if (slot && *slot == Value(c.slot)) seen = argument;
        }
        ASSERT_TRUE(seen) << c.slot;
        const Value* output = seen->find("csrb_output");
        ASSERT_EQ(output != nullptr, c.attached) << c.slot;
        if (!output) continue;
        EXPECT_EQ(output->find("url") ? *output->find("url") : Value(), Value("https://ads.example/mads/gma?sz=320x50"));
        EXPECT_EQ(output->find("c_params") ? *output->find("c_params") : Value(), Value("sz=320x50"));
    }
    setSettings({{"logger_reporting_probability", Value("-1")}});
    GADEventLogger::sharedInstance()->updateLoggingState();
}
