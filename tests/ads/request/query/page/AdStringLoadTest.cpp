// An ad string answering a query info the page made: the ad source finds the query info by the
// string's request identifier, loads with its signals, marks the load as a server-to-server
// render, and lets each render identifier through once up to the string's maximum.

#include <gtest/gtest.h>

#include <mutex>

#include "LoadOutcome.h"
#include "PageRoadSupport.h"
#include "TestRoadClasses.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/request/load/GADAdSource.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/query/GADQueryInfo.h"
#include "ads/request/query/GADQueryInfoCreation.h"

using platform::Value;
using namespace pageroad;

namespace {

// Turns the asynchronous creation into a blocking call: the completion fills the locals and
// waitFor holds until done is set. made is assigned before done, so the wait cannot end ahead of
// the result. A creation that failed comes back as null, which both tests assert on first.
std::shared_ptr<GADQueryInfo> createQueryInfo() {
    bool done = false;
    std::shared_ptr<GADQueryInfo> made;
    GADCreateQueryInfoWithRequest(GADRequest::request(), 0,
                                  [&](std::shared_ptr<GADQueryInfo> info, std::optional<platform::Error>) {
                                      made = info;
                                      done = true;
                                  });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return made;
}

// What one load left behind. serverRequest stays null when no server request was announced during
// the load, so a test must assert it before using it.
struct Load {
    std::shared_ptr<LoadOutcome> outcome;
    std::shared_ptr<GADServerRequest> serverRequest;
};

// Runs one whole load of the ad string and returns when it has ended, with ads or with errors. The
// observer is registered before the load starts; later it could miss the announcement of the
// server request.
Load loadAdString(const std::string& adString) {
    std::mutex lock;
    std::shared_ptr<GADServerRequest> seen;
    GADObserverCollection observers;
    observers.addObserverForName(kGADServerRequestLoadWill, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& notification) {
                                     std::lock_guard guard(lock);
                                     seen = std::dynamic_pointer_cast<GADServerRequest>(notification.object);
                                 });
    auto request = std::make_shared<GADRequest>();
    request->setAdString(adString);
    auto targeting = GADTargeting::make(request, std::string("unit-ad-string"));
    // Banner is also the type that format 0 gives the query info in createQueryInfo.
    targeting->setAdTypes(GADRequest::Strings{"banner"});
    auto outcome = startLoad(GADAdSource::make(), targeting);
    EXPECT_TRUE(waitFor([&] { return outcome->done; }));
    // The block may write seen from another thread, so it is read under the same lock. The
    // returned copy is made before guard is released.
    std::lock_guard guard(lock);
    return {outcome, seen};
}

class AdStringLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        pointAtDevserver();
        testroad::registerTestClasses();
        // The only source fails with code 61, which makes the error code tell how far a load came:
        // 61 means the ad string was accepted and the sources were tried, 21 that the string
        // itself was refused.
        testroad::scriptSource("TestSourceA", testroad::scriptOfMode("fail", 61));
        setSettings({{"server_transaction_sources", Value(R"(["TestSourceA"])")}});
    }
    // The settings are one shared instance, so the source list set above would otherwise still
    // hold for the tests that follow.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

}  // namespace

TEST_F(AdStringLoadTest, TheLoadUsesTheQueryInfosSignalsAndMarksARender) {
    auto info = createQueryInfo();
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->requestIdentifier());
    EXPECT_FALSE(info->requestIdentifier()->empty());
    const std::string id = *info->requestIdentifier();

    Load load = loadAdString(R"({"request_id":")" + id + R"(","fetch_url":"https://ads.test/fetched"})");
    ASSERT_TRUE(load.serverRequest);
    ASSERT_EQ(load.outcome->errors.size(), 1u);
    EXPECT_EQ(load.outcome->errors[0].code(), 61) << "found, so the load went on to its sources";
    // The signals are those kept when the query info was made, not a set collected anew for this
    // load.
    EXPECT_EQ(load.serverRequest->signals(), info->sourceQueryDictionary());
    const Value::Dictionary userInfo = load.serverRequest->context()->userInfo();
    const std::pair<const char*, Value> expected[] = {
        {"scar_context", Value("render")}, {"type2", Value(1)}, {"is_scar", Value(1)}, {"request_id", Value(id)}};
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(userInfo.count(key)) << key;
        EXPECT_EQ(userInfo.at(key), value) << key;
    }

    // Without a render identifier the query info serves once.
    Load again = loadAdString(R"({"request_id":")" + id + R"("})");
    ASSERT_EQ(again.outcome->errors.size(), 1u);
    // The same identifier gave 61 above. Now the load stops at the ad string and TestSourceA is
    // not reached.
    EXPECT_EQ(again.outcome->errors[0].code(), 21);
    EXPECT_EQ(again.outcome->errors[0].localizedDescription(), "The ad string could not be loaded because it was invalid.");
}

// All four loads name one query info, so their order matters. With a maximum of 2, r1 passes (61),
// r1 again is a repeat (21), r2 passes as the second identifier (61), and r2 again is refused
// (21).
TEST_F(AdStringLoadTest, RenderIdentifiersAreCountedUpToTheMaximum) {
    auto info = createQueryInfo();
    ASSERT_TRUE(info && info->requestIdentifier());
    const std::string id = *info->requestIdentifier();
    // "cjE6Mg==" is "r1:2", "cjI6Mg==" is "r2:2".
    const std::pair<const char*, int64_t> loads[] = {
        {"cjE6Mg==", 61}, {"cjE6Mg==", 21}, {"cjI6Mg==", 61}, {"cjI6Mg==", 21}};
    int round = 0;
    for (const auto& [renderID, code] : loads) {
        // The table has rows with the same identifier, so the round number is what tells a failing
        // load apart.
        SCOPED_TRACE(++round);
        Load load = loadAdString(R"({"request_id":")" + id + R"(","render_id":")" + renderID + R"("})");
        ASSERT_EQ(load.outcome->errors.size(), 1u);
        EXPECT_EQ(load.outcome->errors[0].code(), code);
    }
}
