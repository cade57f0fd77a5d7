// Whole loads from a targeting through the devserver's SDK Core page and ad server to ads, with
// the tests' banner renderer: what the ad server receives, the pings, the errors, the response
// information and the bus posts of the road.

#include <gtest/gtest.h>

#include <algorithm>

#include <mutex>

#include "LoadOutcome.h"
#include "PageRoadSupport.h"
#include "TestRoadClasses.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/request/load/GADAdSource.h"
#include "ads/request/load/GADNetworkServerTransactionSource.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADResponseInfo.h"
#include "ads/request/signals/GADRequestStatisticsSignals.h"

using platform::Value;
using namespace pageroad;

namespace {

// Waits until the load is done, whether it gave ads or errors. A wait that runs out marks the test
// as failed but still returns the outcome, so callers check ads or errors before using them.
std::shared_ptr<LoadOutcome> loadBanner(const std::string& adUnit) {
    auto targeting = GADTargeting::make(std::make_shared<GADRequest>(), adUnit);
    targeting->setAdTypes(GADRequest::Strings{"banner"});
    auto outcome = startLoad(GADAdSource::make(), targeting);
    EXPECT_TRUE(waitFor([&] { return outcome->done; }));
    return outcome;
}

// The ad server's record of the last request for the ad unit.
Value lastAdRequest(const std::string& adUnit) {
    // Without a match this stays a default value, which is not a dictionary; that is how a caller
    // can tell that the ad server saw no such request.
    Value found;
    auto requests = control("GET", "/adserver/control/requests");
    // An answer that is not an array counts as an empty list. Since one branch is a temporary, the
    // expression yields a copy of the array, which the loop keeps alive until it ends.
    for (const auto& entry : requests.isArray() ? *requests.asArray() : Value::Array{}) {
        const auto* unit = entry.find("ad_unit");
        // There is no early exit, so later entries replace earlier ones and the last match in the
        // list's order is returned.
        if (unit && *unit == Value(adUnit)) found = entry;
    }
    return found;
}

// Counts by prefix: path and query are joined with "?" and must begin with the given text.
// "/sink/ping/fill?request_id=q1" therefore also matches a ping that carries more parameters after
// the request ID.
size_t pingsTo(const std::string& pathAndQueryStart) {
    size_t count = 0;
    auto pings = control("GET", "/sink/pings");
    for (const auto& ping : pings.isArray() ? *pings.asArray() : Value::Array{}) {
        const auto* path = ping.find("path");
        const auto* query = ping.find("query");
        const std::string whole = (path ? path->stringValue() : "") + "?" + (query ? query->stringValue() : "");
        if (whole.rfind(pathAndQueryStart, 0) == 0) ++count;
    }
    return count;
}

// The order matters as much as the names. The recorder subscribes to this list, and the banner
// test compares the recorded posts with it one by one, apart from the end of the URL build.
const std::vector<std::string>& roadNames() {
    static const std::vector<std::string> names = {
        kGADServerRequestLoadWill,          kGADServerRequestSignalsUpdateWill, kGADServerRequestSignalsUpdateDid,
        kGADServerRequestSDKCoreLoadWill,   kGADServerRequestSDKCoreLoadDid,    kGADServerRequestURLBuildWill,
        kGADServerRequestNetworkRequestWill, kGADNetworkAdLoadBeginDid,         kGADServerRequestURLBuildDid,
        kGADServerRequestNetworkResponseDid, kGADServerRequestNormalizeWill,   kGADServerRequestNormalizeDid,
        kGADServerRequestRenderWill,        kGADServerRequestRenderDid,         kGADServerRequestLoadDid,
    };
    return names;
}

// Records the road's posts of the first request that announces its load.
class RoadRecorder {
public:
    // No request exists yet when the recorder is made, so it listens to every object. The first
    // load announcement fixes the sender, and posts from other senders are dropped, which keeps a
    // second load out of the record.
    RoadRecorder() {
        for (const auto& name : roadNames()) {
            observers_.addObserverForName(name, GADObserverCollection::allObjects(), nullptr,
                                          [this, name](const GADNotification& notification) {
                                              // Posts can come from more than one thread while the
                                              // test reads the record, so both sides take the
                                              // lock.
                                              std::lock_guard guard(lock_);
                                              if (!sender_ && name == kGADServerRequestLoadWill) sender_ = notification.sender;
                                              if (notification.sender == sender_) posts_.push_back(name);
                                          });
        }
    }
    std::vector<std::string> posts() {
        // Hands out a copy made under the lock, so the caller can search it while further posts
        // arrive.
        std::lock_guard guard(lock_);
        return posts_;
    }

private:
    std::mutex lock_;
    // Kept for comparing addresses and not dereferenced, so it does not matter whether the sender
    // is still alive.
    const void* sender_ = nullptr;
    std::vector<std::string> posts_;
    // Declared last and therefore destroyed first: the callbacks registered through it use the
    // lock and the lists above.
    GADObserverCollection observers_;
};

class AdLoadEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        pointAtDevserver();
        testroad::registerTestClasses();
        // The pings are kept by the devserver, not by this process, so they would otherwise carry
        // over from an earlier test or run.
        control("POST", "/sink/pings/clear", "{}");
    }
    // Settings are a shared singleton, so what a test or pointAtDevserver set must not reach the
    // next test.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

}  // namespace

TEST_F(AdLoadEndToEndTest, ABannerLoadsThroughThePageAndTheAdServer) {
    // With compression off the recorded body is the plain form, which the header checks below rely
    // on.
    control("POST", "/sdkcore/control/request", R"({"use_compression": false})");
    // The answer is set for one ad unit, and lastAdRequest looks requests up by unit as well. A
    // unit name of its own therefore keeps each test apart from the others.
    control("POST", "/adserver/control/answer", R"({"ad_unit": "e2e-banner", "answer": "banner"})");
    // Must exist before the load starts, because the first announcement is what tells it whose
    // posts to record.
    RoadRecorder road;
    auto outcome = loadBanner("e2e-banner");
    ASSERT_TRUE(outcome->ads) << (outcome->errors.empty() ? "" : outcome->errors[0].localizedDescription());
    EXPECT_EQ(outcome->ads->size(), 1u);
    EXPECT_TRUE(outcome->errors.empty());

    const Value sent = lastAdRequest("e2e-banner");
    ASSERT_TRUE(sent.isDictionary());
    const std::string requestID = sent.find("request_id")->stringValue();
    ASSERT_FALSE(requestID.empty());
    ASSERT_TRUE(outcome->responseInfo);
    // The expected identifier is "bq-" followed by the request ID the ad server recorded, so a
    // match shows that the response information belongs to the answer to this very request.
    EXPECT_EQ(outcome->responseInfo->responseIdentifier(), std::optional<std::string>("bq-" + requestID));
    EXPECT_EQ(outcome->responseInfo->dictionaryRepresentation()["Response ID"], Value("bq-" + requestID));

    // The POST as the page built it.
    EXPECT_EQ(*sent.find("method"), Value("POST"));
    EXPECT_EQ(*sent.find("path"), Value("/mads/gma"));
    EXPECT_EQ(*sent.find("form"), Value("post"));
    EXPECT_EQ(*sent.find("compressed"), Value(false));
    const Value& headers = *sent.find("headers");
    EXPECT_EQ(*headers.find("Content-Type"), Value("application/x-www-form-urlencoded; charset=UTF-8"));
    // The length is counted in bytes of the body as it was received, so a body altered after the
    // header was set would show here.
    EXPECT_EQ(*headers.find("Content-Length"), Value(std::to_string(sent.find("body")->stringValue().size())));
    EXPECT_FALSE(headers.find("Content-Encoding"));
    // The SDK's user agent, the one its web views report.
    ASSERT_TRUE(GADNetwork::sharedInstance()->userAgentString());
    EXPECT_EQ(*headers.find("User-Agent"), Value(*GADNetwork::sharedInstance()->userAgentString()));
    EXPECT_EQ(headers.find("User-Agent")->stringValue().rfind("Mozilla/5.0 ", 0), 0u);
    EXPECT_EQ(*sent.find("format"), Value("banner"));

    // The fill ping, once.
    const std::string fill = "/sink/ping/fill?request_id=" + requestID;
    // The ping may still be on its way when the load is done, so the test waits for the first one
    // and then counts again to notice a second that has arrived by then.
    ASSERT_TRUE(waitFor([&] { return pingsTo(fill) >= 1; }));
    EXPECT_EQ(pingsTo(fill), 1u);

    // The build's callback sends the request before the build announces its end; the answer
    // arrives on another thread, so only the order up to the send is fixed.
    const std::vector<std::string> posts = road.posts();
    const std::vector<std::string> expected = roadNames();
    // The end of the build is the one post without a fixed neighbour, so it is taken out of both
    // lists and the remaining fourteen are compared exactly. It is then checked by itself: present
    // once, and later than the start of the send.
    std::vector<std::string> withoutBuildEnd = posts;
    std::erase(withoutBuildEnd, std::string(kGADServerRequestURLBuildDid));
    std::vector<std::string> expectedWithoutBuildEnd = expected;
    std::erase(expectedWithoutBuildEnd, std::string(kGADServerRequestURLBuildDid));
    EXPECT_EQ(withoutBuildEnd, expectedWithoutBuildEnd);
    const auto buildEnd = std::find(posts.begin(), posts.end(), kGADServerRequestURLBuildDid);
    const auto sendBegin = std::find(posts.begin(), posts.end(), kGADNetworkAdLoadBeginDid);
    ASSERT_NE(buildEnd, posts.end());
    EXPECT_EQ(std::count(posts.begin(), posts.end(), kGADServerRequestURLBuildDid), 1);
    // Both iterators point into the same vector, so the greater one is the later post.
    EXPECT_GT(buildEnd, sendBegin) << ::testing::PrintToString(posts);
}

// The request statistics count an ad unit's download time only from loads that announce ads.
TEST_F(AdLoadEndToEndTest, AFilledLoadRecordsTheAdUnitsDownloadTime) {
    control("POST", "/sdkcore/control/request", R"({"use_compression": false})");
    control("POST", "/adserver/control/answer", R"({"ad_unit": "e2e-dload", "answer": "banner"})");
    Value announcedAds;
    GADObserverCollection observers;
    std::mutex lock;
    observers.addObserverForName(kGADServerRequestLoadDid, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& notification) {
                                     const auto found = notification.userInfo.find("ads");
                                     std::lock_guard guard(lock);
                                     // The post's entry is copied out under the lock, because the
                                     // callback can run on another thread than the test.
                                     if (found != notification.userInfo.end()) announcedAds = found->second;
                                 });
    auto outcome = loadBanner("e2e-dload");
    ASSERT_TRUE(outcome->ads);
    ASSERT_EQ(outcome->ads->size(), 1u);
    {
        std::lock_guard guard(lock);
        // Checked before the statistics, so that a load which announced no ads is seen as the
        // cause when the download time is missing below.
        EXPECT_TRUE(announcedAds.isArray()) << announcedAds.description();
        if (announcedAds.isArray()) EXPECT_EQ(announcedAds.asArray()->size(), 1u);
    }
    // Statistics are kept per ad unit, and this unit's name is used by no other test here, so the
    // entry found comes from this load.
    const Value::Dictionary statistics = GADRequestStatisticsSignals::sharedInstance()->statisticsForAdUnitID("e2e-dload");
    const auto downloadTime = statistics.find("dload");
    ASSERT_NE(downloadTime, statistics.end()) << Value(statistics).description();
    // The duration differs from run to run, so the check asks for its presence and for a value
    // that is not negative; zero passes.
    EXPECT_GE(downloadTime->second.integerValue(), 0);
}

TEST_F(AdLoadEndToEndTest, ACompressedRequestReachesTheAdServerAsBrotli) {
    control("POST", "/sdkcore/control/request", R"({"use_compression": true})");
    control("POST", "/adserver/control/answer", R"({"ad_unit": "e2e-brotli", "answer": "banner"})");
    auto outcome = loadBanner("e2e-brotli");
    ASSERT_TRUE(outcome->ads);
    const Value sent = lastAdRequest("e2e-brotli");
    ASSERT_TRUE(sent.isDictionary());
    // The record's own flag and the header the client sent must agree. With compression off, the
    // banner test expects false and no Content-Encoding header.
    EXPECT_EQ(*sent.find("compressed"), Value(true));
    EXPECT_EQ(*sent.find("headers")->find("Content-Encoding"), Value("br"));
    EXPECT_EQ(*sent.find("format"), Value("banner"));
}

TEST_F(AdLoadEndToEndTest, NoFillAnswersTable) {
    struct Case {
        const char* answer;
        // Both answers end in the same public code, so the description is what tells them apart.
        int64_t code;
        const char* description;
    };
    const std::vector<Case> cases = {
        {"public_error", 1, "Publisher data not found."},
        {"nofill", 1, "Request Error: No ad to show."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Gives each row its own unit, such as "e2e-nofill", so that the lookup of the request ID
        // below finds this row's request.
        const std::string unit = std::string("e2e-") + c.answer;
        // The JSON is put together from raw string pieces; for the second row it reads {"ad_unit":
        // "e2e-nofill", "answer": "nofill"}. The names go in unescaped, so they must not contain
        // quotes.
        control("POST", "/adserver/control/answer",
                R"({"ad_unit": ")" + unit + R"(", "answer": ")" + c.answer + "\"}");
        auto outcome = loadBanner(unit);
        EXPECT_FALSE(outcome->ads);
        ASSERT_EQ(outcome->errors.size(), 1u);
        EXPECT_EQ(outcome->errors[0].domain(), "com.zivire.vorov");
        EXPECT_EQ(outcome->errors[0].code(), c.code);
        EXPECT_EQ(outcome->errors[0].localizedDescription(), c.description);
        const std::string requestID = lastAdRequest(unit).find("request_id")->stringValue();
        ASSERT_TRUE(outcome->responseInfo);
        // An answer without ads still identifies itself: the response information carries the
        // answer's identifier, and the error carries that information in its user info.
        EXPECT_EQ(outcome->responseInfo->responseIdentifier(), std::optional<std::string>("bq-" + requestID));
        EXPECT_TRUE(outcome->errors[0].userInfo().count("gad_response_info"));
    }
}
