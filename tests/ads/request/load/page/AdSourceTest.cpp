// The ad source's road with sources and a renderer of the tests' own: the source loop, its
// errors and time-out, the delegate, invalidation, the wrapper's response information and the
// bus posts.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "LoadOutcome.h"
#include "PageRoadSupport.h"
#include "StoredAdString.h"
#include "TestAnalyticsProvider.h"
#include "TestRoadClasses.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/crash/GADActiveQueryIDManager.h"
#include "ads/core/crash/GADCrashHandlers.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/load/GADAdSource.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADResponseInfo.h"
#include "platform/core/Clock.h"
#include "platform/device/IdentifierForVendor.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;
using namespace pageroad;
using testroad::SourceScript;

namespace {

// Builds a targeting whose request carries a ready ad string, new on each call so that no state
// passes between loads. An ad type is set because a server request made without one is reported as
// an error.
std::shared_ptr<GADTargeting> adStringTargeting() {
    auto request = std::make_shared<GADRequest>();
    request->setAdString(storedAdString());
    auto targeting = GADTargeting::make(request, std::string("unit-source"));
    targeting->setAdTypes(GADRequest::Strings{"banner"});
    return targeting;
}

// The setting holds the list as JSON text, not as an array. The names are tried in the order
// written.
void useSources(const char* json) { setSettings({{"server_transaction_sources", Value(json)}}); }

// No configuration in the cache, and none arriving (the page never answers its fetch), with a
// wait of 2 s; the one source fails with the code. Answers the fetches made so far.
size_t waitForAConfigurationFetchThatNeverAnswers(int64_t sourceErrorCode) {
    // An earlier test's load may have left its fetch running, and a running fetch is not repeated.
    EXPECT_TRUE(waitFor([] { return !GADRemoteConfigurationSource::sharedInstance()->refreshIsInProgress(); }));
    // A source that fails at once gives the load a quick and recognisable end as soon as the wait
    // for the configuration is over.
    testroad::scriptSource("TestSourceA", testroad::scriptOfMode("fail", sourceErrorCode));
    useSources(R"(["TestSourceA"])");
    // An empty creation time makes the cache count as holding no configuration, whatever an
    // earlier test stored in it.
    GADSQLStorage::sharedInstance()->setString("", "cld_cache_creation");
    control("POST", "/sdkcore/control/behaviour", R"({"function": "VIRA_fetchAppSettingsUnwrapped", "mode": "never"})");
    setSettings({{"max_cld_wait_secs", Value("2")}, {"gads:app_settings_stale_time", Value("0")}});
    // Counted before the load begins, so that endTheUnansweredFetch can tell the load's own fetch
    // from earlier ones.
    return pageCallArguments("etchAppSettings").size();
}

// The fetch that never answers ends at its own time-out, so no later refresh waits on it.
void endTheUnansweredFetch(platform::VirtualClock& clock, size_t fetchesBefore) {
    // Time may move only after the page has received the call; otherwise the jump could come
    // before the fetch, and its time-out would still lie ahead.
    ASSERT_TRUE(waitFor([&] { return pageCallArguments("etchAppSettings").size() > fetchesBefore; }));
    std::atomic<bool> announced{false};
    // The observer is in place before the clock moves, since the announcement may come as soon as
    // the time-out fires.
    GADObserverCollection observers;
    observers.addObserverForName(kGADCLDUpdateDidNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification&) { announced = true; });
    // The step has to be longer than the fetch's own time-out. On the virtual clock it costs no
    // real time.
    clock.advance(121);
    ASSERT_TRUE(waitFor([&] { return announced.load(); }));
}

// Records the ad source's two load posts in order, with the server request they name.
class LoadPosts {
public:
    // Unlike a recorder tied to one sender, this one takes the two posts from any load, so a test
    // should have a single load running while it listens.
    LoadPosts() {
        for (const char* name : {kGADServerRequestLoadWill, kGADServerRequestLoadDid}) {
            observers_.addObserverForName(name, GADObserverCollection::allObjects(), nullptr,
                                          [this, name](const GADNotification& notification) {
                                              std::lock_guard guard(lock_);
                                              names_.push_back(name);
                                              // Keeps the request alive after its load, so a test
                                              // can still read its context. The latest post wins,
                                              // and an object that is not a server request leaves
                                              // a null pointer, which is why tests assert
                                              // request() first.
                                              request_ = std::dynamic_pointer_cast<GADServerRequest>(notification.object);
                                          });
        }
    }
    std::vector<std::string> names() {
        std::lock_guard guard(lock_);
        return names_;
    }
    std::shared_ptr<GADServerRequest> request() {
        std::lock_guard guard(lock_);
        return request_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> names_;
    std::shared_ptr<GADServerRequest> request_;
    // The last member is destroyed first, before the lock, names and request that its callbacks
    // touch.
    GADObserverCollection observers_;
};

class AdSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        pointAtDevserver();
        // The sources setting names classes as text, so the test classes have to be registered
        // before a load looks them up.
        testroad::registerTestClasses();
    }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

// A delegate that says no to each request. The constructor decides whether the refusal comes with
// an error, which is the difference the delegate test looks at.
class Refusing : public GADAdSourceDelegate {
public:
    explicit Refusing(bool withError) : withError_(withError) {}
    bool adSourceShouldLoadRequest(const GADAdSource&, const GADTargeting&, std::optional<platform::Error>& error) override {
        ++asked;
        if (withError_) error = platform::Error::withDescription("test.delegate", 4, "refused");
        return false;
    }
    // Atomic because the ad source may ask on another thread than the one that reads the count.
    std::atomic<int> asked{0};

private:
    bool withError_;
};

}  // namespace

TEST_F(AdSourceTest, SourceLoopTable) {
    struct Case {
        const char* name;
        const char* sources;
        std::vector<std::pair<const char*, SourceScript>> scripts;
        const char* domain;
        int64_t code;
        const char* description;  // nullptr: not checked
        std::vector<std::string> reports = {};  // error events of the skipped sources
    };
    // An empty list and a source that brings nothing end in the same internal error. When two
    // sources fail, the later error replaces the earlier one, so 32 is reported and not 31. A name
    // that cannot be found or created leaves an error report, and the loop goes on to the next
    // source.
    const std::vector<Case> cases = {
        {"no sources", "[]", {}, "com.zivire.vorov.internal", 22,
         "No server transactions or errors provided by any server transaction source."},
        {"a source with nothing", R"(["TestSourceA"])", {{"TestSourceA", testroad::scriptOfMode("empty")}}, "com.zivire.vorov.internal", 22,
         "No server transactions or errors provided by any server transaction source."},
        {"two failures report the second", R"(["TestSourceA", "TestSourceB"])",
         {{"TestSourceA", testroad::scriptOfMode("fail", 31)}, {"TestSourceB", testroad::scriptOfMode("fail", 32)}}, "test.source", 32, nullptr},
        {"a missing and an uncreatable class are skipped", R"(["NoSuchSourceClass", "TestSourceUncreatable", "TestSourceC"])",
         {{"TestSourceC", testroad::scriptOfMode("fail", 33)}}, "test.source", 33, nullptr,
         {"Missing server transaction source: NoSuchSourceClass",
          "Couldn't create server transaction source: TestSourceUncreatable"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the load, because the reports about skipped sources are sent while the loop
        // runs.
        adstest::ErrorReports reports;
        for (const auto& [name, script] : c.scripts) testroad::scriptSource(name, script);
        useSources(c.sources);
        auto outcome = startLoad(GADAdSource::make(), adStringTargeting());
        ASSERT_TRUE(waitFor([&] { return outcome->done; }));
        EXPECT_FALSE(outcome->ads);
        ASSERT_EQ(outcome->errors.size(), 1u);
        EXPECT_EQ(outcome->errors[0].domain(), c.domain);
        EXPECT_EQ(outcome->errors[0].code(), c.code);
        if (c.description) EXPECT_EQ(outcome->errors[0].localizedDescription(), c.description);
        EXPECT_TRUE(outcome->errors[0].userInfo().count("gad_response_info"));
        ASSERT_TRUE(outcome->responseInfo);
        // The information object exists although no response came, so its identifier is empty.
        EXPECT_FALSE(outcome->responseInfo->responseIdentifier());
        // Exactly one report for each skipped source, so trying the same name twice would fail the
        // row.
        for (const auto& report : c.reports) EXPECT_EQ(reports.count(report), 1u) << report;
    }
}

TEST_F(AdSourceTest, AFillingSourceGivesAdsAndAppliesItsActions) {
    SourceScript script;
    // The test_fill entry is what makes the tests' renderer deliver an ad. Without it the same
    // configuration ends in the renderer's error, as the no-fill test shows.
    script.configuration = *Value::fromJSON(R"({"common": {"zid_query_id": "zq-1", "backend_query_id": "bq-1"},
        "ad_configs": [{"renderers": ["FirstPartyRendererBanner"], "render_timeout_ms": 5000, "test_fill": true}]})")
                                .value()
                                .asDictionary();
    // Actions come with the source's answer and are applied by the load; this one writes a setting
    // that is read back at the end.
    script.actions = {{"storeSetting", {{"key", "test_stored_by_action"}, {"value", "from the answer"}}}};
    testroad::scriptSource("TestSourceA", script);
    // The unknown name in front shows that a source which cannot be used does not keep a later one
    // from filling.
    useSources(R"(["NoSuchSourceClass", "TestSourceA"])");
    auto outcome = startLoad(GADAdSource::make(), adStringTargeting());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->ads);
    EXPECT_EQ(outcome->ads->size(), 1u);
    EXPECT_TRUE(outcome->errors.empty());
    ASSERT_TRUE(outcome->responseInfo);
    EXPECT_EQ(outcome->responseInfo->responseIdentifier(), std::optional<std::string>("bq-1"));
    // The setting is read after a flush, so that a write still under way cannot make the check
    // fail.
    GADSettings::sharedInstance()->flush();
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("test_stored_by_action"), "from the answer");
}

// A crash while a served ad is alive names the response's query: the ad's query identifier is
// active from its delivery until the ad is gone, and the request's context carries it as "zid".
TEST_F(AdSourceTest, AFilledAdKeepsItsQueryIDActiveWhileItLives) {
    // The setting must be on before the ad is delivered, since identifiers are not taken up while
    // it is off.
    setSettings({{"cr:should_log_query_ids", Value("1")}});
    SourceScript script;
    script.configuration = *Value::fromJSON(R"({"common": {"zid_query_id": "zq-alive", "backend_query_id": "bq-3"},
        "ad_configs": [{"renderers": ["FirstPartyRendererBanner"], "render_timeout_ms": 5000, "test_fill": true}]})")
                                .value()
                                .asDictionary();
    testroad::scriptSource("TestSourceA", script);
    useSources(R"(["TestSourceA"])");
    // Listens from before the load, as the request whose context is read below is known to the
    // test only through these posts.
    LoadPosts posts;
    auto outcome = startLoad(GADAdSource::make(), adStringTargeting());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->ads);
    ASSERT_EQ(outcome->ads->size(), 1u);
    ASSERT_TRUE(posts.request());
    // The context carries the value of zid_query_id, not that of backend_query_id, which becomes
    // the response identifier.
    EXPECT_EQ(posts.request()->context()->userInfo()["zid"], Value("zq-alive"));
    auto manager = GADActiveQueryIDManager::sharedInstance();
    ASSERT_TRUE(manager);
    // Changes to the active identifiers are applied later than they are made, so pending ones are
    // waited for before the list is read.
    manager->waitForPendingChangesForTesting();
    EXPECT_EQ(GADCrashReporterActiveQueryIDsForTesting(), "zq-alive");

    // Releases the test's hold on the ads. The recorder still holds the server request, so the
    // identifier must go away with the ad and not with its request.
    outcome->ads.reset();
    ASSERT_TRUE(waitFor([&] {
        // Repeated on each try, because the ad may go away after the previous wait has already
        // returned.
        manager->waitForPendingChangesForTesting();
        return GADCrashReporterActiveQueryIDsForTesting().empty();
    }));
}

// Switching the query log off keeps new identifiers out, but an ad delivered while it was on
// still takes its identifier away when it goes.
TEST_F(AdSourceTest, AnAdDeliveredBeforeTheQueryLogWasSwitchedOffStillClearsItsQueryID) {
    setSettings({{"cr:should_log_query_ids", Value("1")}});
    SourceScript script;
    script.configuration = *Value::fromJSON(R"({"common": {"zid_query_id": "zq-off", "backend_query_id": "bq-4"},
        "ad_configs": [{"renderers": ["FirstPartyRendererBanner"], "render_timeout_ms": 5000, "test_fill": true}]})")
                                .value()
                                .asDictionary();
    testroad::scriptSource("TestSourceA", script);
    useSources(R"(["TestSourceA"])");
    auto outcome = startLoad(GADAdSource::make(), adStringTargeting());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->ads);
    auto manager = GADActiveQueryIDManager::sharedInstance();
    ASSERT_TRUE(manager);
    manager->waitForPendingChangesForTesting();
    // Confirms that the identifier was active to begin with; without this, the final check for an
    // empty list could pass with nothing ever recorded.
    EXPECT_EQ(GADCrashReporterActiveQueryIDsForTesting(), "zq-off");

    // The order is the point of this test: the setting changes after delivery and before the ad is
    // released.
    setSettings({{"cr:should_log_query_ids", Value("0")}});
    outcome->ads.reset();
    EXPECT_TRUE(waitFor([&] {
        manager->waitForPendingChangesForTesting();
        return GADCrashReporterActiveQueryIDsForTesting().empty();
    }));
}

TEST_F(AdSourceTest, ANoFillRenderGivesTheRenderersError) {
    SourceScript script;
    // The renderer is the same as in the filling tests, but test_fill is left out, so it answers
    // with its own error, code 7.
    script.configuration = *Value::fromJSON(R"({"common": {"backend_query_id": "bq-2"},
        "ad_configs": [{"renderers": ["FirstPartyRendererBanner"], "render_timeout_ms": 5000}]})")
                                .value()
                                .asDictionary();
    testroad::scriptSource("TestSourceA", script);
    useSources(R"(["TestSourceA"])");
    auto outcome = startLoad(GADAdSource::make(), adStringTargeting());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->ads);
    ASSERT_FALSE(outcome->errors.empty());
    EXPECT_EQ(outcome->errors[0].domain(), "test.renderer");
    EXPECT_EQ(outcome->errors[0].code(), 7);
    // A renderer's error is given the response information too, just like an error from the source
    // loop.
    EXPECT_TRUE(outcome->errors[0].userInfo().count("gad_response_info"));
}

TEST_F(AdSourceTest, ASilentSourceTimesOutOnTheVirtualClock) {
    testroad::scriptSource("TestSourceA", testroad::scriptOfMode("silent"));
    useSources(R"(["TestSourceA"])");
    setSettings({{"server_transaction_source_timeout", Value("30")}});
    // Installed before the load starts, so that the time-out is set on this clock and runs only
    // when the test moves it.
    platform::VirtualClock::Scope clock;
    // The count runs on across tests in the same process, so the check compares with its value
    // before this load.
    const int before = testroad::timesAsked("TestSourceA");
    auto outcome = startLoad(GADAdSource::make(), adStringTargeting());
    // The time-out counts from the moment the source has been asked.
    ASSERT_TRUE(waitFor([&] { return testroad::timesAsked("TestSourceA") == before + 1; }));
    // 29.9 seconds is just short of the limit of 30 and must change nothing. The further 0.2 makes
    // 30.1 and ends the load.
    clock->advance(29.9);
    EXPECT_FALSE(outcome->done);
    clock->advance(0.2);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_EQ(outcome->errors.size(), 1u);
    EXPECT_EQ(outcome->errors[0].domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(outcome->errors[0].code(), 17);
    // The setting's text "30" shows up in the message as a number with one decimal.
    EXPECT_EQ(outcome->errors[0].localizedDescription(),
              "Operation timed out. Name: server-transaction-source, timeout: 30.0 seconds.");
}

// A refusal counts only when the delegate also fills in an error. A plain no lets the load go on
// to the source, whose own failure, code 41, then ends it.
TEST_F(AdSourceTest, TheDelegateRefusesOnlyWithAnError) {
    testroad::scriptSource("TestSourceA", testroad::scriptOfMode("fail", 41));
    useSources(R"(["TestSourceA"])");
    for (bool withError : {true, false}) {
        SCOPED_TRACE(withError ? "refused with an error" : "no without an error");
        auto delegate = std::make_shared<Refusing>(withError);
        auto outcome = startLoad(GADAdSource::make(delegate), adStringTargeting());
        ASSERT_TRUE(waitFor([&] { return outcome->done; }));
        // Asked once per load, also when its answer is passed over.
        EXPECT_EQ(delegate->asked.load(), 1);
        ASSERT_EQ(outcome->errors.size(), 1u);
        EXPECT_EQ(outcome->errors[0].domain(), withError ? "test.delegate" : "test.source");
        EXPECT_EQ(outcome->errors[0].code(), withError ? 4 : 41);
    }
}

TEST_F(AdSourceTest, InvalidatedBeforeTheMainQueueStepPostsNothing) {
    LoadPosts posts;
    auto source = GADAdSource::make();
    // Invalidated before the load is started, so the load ends before a server request exists.
    source->invalidateAndCancel();
    auto outcome = startLoad(source, adStringTargeting());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_EQ(outcome->errors.size(), 1u);
    EXPECT_EQ(outcome->errors[0].domain(), "com.zivire.vorov");
    EXPECT_EQ(outcome->errors[0].code(), 11);
    EXPECT_EQ(outcome->errors[0].localizedDescription(), "Ad source invalidated. Ignoring request.");
    // Without a request there is nothing to describe, so the error carries no response information
    // and neither bus post is made.
    EXPECT_FALSE(outcome->errors[0].userInfo().count("gad_response_info"));
    EXPECT_TRUE(posts.names().empty());
}

// Invalidated once the request exists: the load still ends through the wrapper, so both bus
// posts are made and the error carries the response information.
TEST_F(AdSourceTest, InvalidatedAfterTheMainQueueStepPostsBoth) {
    // The delegate is asked once the server request has been made, which makes its callback a
    // reliable moment to invalidate the source in the middle of a load.
    class InvalidatingDelegate : public GADAdSourceDelegate {
    public:
        bool adSourceShouldLoadRequest(const GADAdSource&, const GADTargeting&,
                                       std::optional<platform::Error>&) override {
            if (auto strong = source.lock()) strong->invalidateAndCancel();
            // Allows the request and sets no error, so the failure that follows can only come from
            // the invalidation.
            return true;
        }
        // Weak, so the delegate does not keep the source alive.
        std::weak_ptr<GADAdSource> source;
    };
    LoadPosts posts;
    auto delegate = std::make_shared<InvalidatingDelegate>();
    auto source = GADAdSource::make(delegate);
    // Set afterwards because the source takes the delegate when it is made, so neither can be
    // given the other from the start.
    delegate->source = source;
    auto outcome = startLoad(source, adStringTargeting());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_EQ(outcome->errors.size(), 1u);
    EXPECT_EQ(outcome->errors[0].domain(), "com.zivire.vorov");
    EXPECT_EQ(outcome->errors[0].code(), 11);
    EXPECT_EQ(outcome->errors[0].localizedDescription(), "Ad source invalidated. Ignoring request.");
    EXPECT_TRUE(outcome->errors[0].userInfo().count("gad_response_info"));
    // The names are spelled out instead of using the constants, so a change to the text that
    // observers see fails here.
    EXPECT_EQ(posts.names(), (std::vector<std::string>{"com.zivire.server-request.load.will", "com.zivire.server-request.load.did"}));
}

TEST_F(AdSourceTest, AnUnreadableAdStringIsInvalid) {
    auto request = std::make_shared<GADRequest>();
    // The text is not a readable ad string, so the load fails on the request itself and the test
    // needs no source script.
    request->setAdString("not an ad string");
    auto outcome = startLoad(GADAdSource::make(), GADTargeting::make(request, std::string("unit-bad-string")));
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_EQ(outcome->errors.size(), 1u);
    EXPECT_EQ(outcome->errors[0].domain(), "com.zivire.vorov");
    EXPECT_EQ(outcome->errors[0].code(), 21);
    EXPECT_EQ(outcome->errors[0].localizedDescription(), "The ad string could not be loaded because it was invalid.");
}

TEST_F(AdSourceTest, WaitingForTheConfigurationEndsAtItsTimeOut) {
    const size_t fetchesBefore = waitForAConfigurationFetchThatNeverAnswers(51);
    platform::VirtualClock::Scope clock;
    auto targeting = adStringTargeting();
    const int before = testroad::timesAsked("TestSourceA");
    auto outcome = startLoad(GADAdSource::make(), targeting);
    // 1.9 of the 2 seconds have passed: the load is still waiting, so the source must not have
    // been asked.
    clock->advance(1.9);
    EXPECT_EQ(testroad::timesAsked("TestSourceA"), before);
    // Now 2.1 seconds have passed. The load goes on without a configuration and asks the source
    // once, whose failure ends it.
    clock->advance(0.2);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    EXPECT_EQ(testroad::timesAsked("TestSourceA"), before + 1);
    // The wait is kept in milliseconds, and a negative sign marks one that ran out. It is the full
    // limit of 2 seconds, -2000, and not the 2.1 seconds the clock was moved.
    EXPECT_EQ(targeting->CLDWaitTime(), -2000);

    // The load is over but its fetch is not. Left running, it would hold back the refresh that a
    // later test depends on.
    endTheUnansweredFetch(clock.clock(), fetchesBefore);
}

// A configuration that arrives during the wait ends it at once; the wait counts as positive.
TEST_F(AdSourceTest, AConfigurationArrivingDuringTheWaitEndsIt) {
    const size_t fetchesBefore = waitForAConfigurationFetchThatNeverAnswers(53);
    platform::VirtualClock::Scope clock;
    auto targeting = adStringTargeting();
    const int before = testroad::timesAsked("TestSourceA");
    auto outcome = startLoad(GADAdSource::make(), targeting);
    clock->advance(0.5);
    EXPECT_EQ(testroad::timesAsked("TestSourceA"), before);
    // The test makes the announcement itself; the page is still silent and nothing has been
    // stored. The notification alone is enough to end the wait.
    GADPostNotification(kGADCLDUpdateDidNotification, GADApplication::sharedInstance());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    EXPECT_EQ(testroad::timesAsked("TestSourceA"), before + 1);
    // The clock stood at half a second when the announcement came, which gives 500 milliseconds;
    // the sign is positive because the wait did not run out.
    EXPECT_EQ(targeting->CLDWaitTime(), 500);
    // Needed here too, as the announcement ended the wait and not the fetch behind it.
    endTheUnansweredFetch(clock.clock(), fetchesBefore);
}

TEST_F(AdSourceTest, NoWaitWithoutAWaitSetting) {
    testroad::scriptSource("TestSourceA", testroad::scriptOfMode("fail", 52));
    useSources(R"(["TestSourceA"])");
    // The cache is as empty as in the two waiting tests, so the missing wait setting is the
    // difference that counts.
    GADSQLStorage::sharedInstance()->setString("", "cld_cache_creation");
    platform::VirtualClock::Scope clock;
    auto targeting = adStringTargeting();
    auto outcome = startLoad(GADAdSource::make(), targeting);
    // The clock is not moved anywhere in this test, so a load that waited on it would not finish
    // and the check would fail.
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_EQ(outcome->errors.size(), 1u);
    EXPECT_EQ(outcome->errors[0].code(), 52);
    EXPECT_EQ(targeting->CLDWaitTime(), 0);
}

// A response that names an analytics query event has it logged once the rendering is done.
TEST_F(AdSourceTest, AResponsesAnalyticsQueryEventIsLogged) {
    // The record is shared by the process, and the test later expects exactly one event in it.
    measuretest::clearAnalyticsRecord();
    SourceScript script;
    // The value of analytics_query_ad_event_id is what should come back as the event's "_aeid"
    // parameter.
    script.configuration = *Value::fromJSON(R"({"common": {"backend_query_id": "bq-5", "analytics_query_ad_event_id": "aq-event-1"},
        "ad_configs": [{"renderers": ["FirstPartyRendererBanner"], "render_timeout_ms": 5000, "test_fill": true}]})")
                                .value()
                                .asDictionary();
    testroad::scriptSource("TestSourceA", script);
    useSources(R"(["TestSourceA"])");
    auto outcome = startLoad(GADAdSource::make(), adStringTargeting());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->ads);
    // The event may be logged after the load reports that it is done, so the test waits for it
    // before counting.
    ASSERT_TRUE(waitFor([] { return !measuretest::analyticsRecord().events.empty(); }));
    const auto events = measuretest::analyticsRecord().events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "_aq");
    // The whole dictionary is compared, so any further parameter on the event would fail the test.
    EXPECT_EQ(events[0].parameters, (Value::Dictionary{{"_aeid", Value("aq-event-1")}}));
}

// The request's context keeps the failure a load ended with, under its public code.
TEST_F(AdSourceTest, AFailedLoadRecordsItsErrorOnTheRequestsContext) {
    // The recorder is the way to the server request, which the outcome does not give; its context
    // is read after the load has ended.
    LoadPosts posts;
    auto request = std::make_shared<GADRequest>();
    request->setAdString("not an ad string");
    auto outcome = startLoad(GADAdSource::make(), GADTargeting::make(request, std::string("unit-bad-string")));
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_TRUE(posts.request());
    const auto userInfo = posts.request()->context()->userInfo();
    ASSERT_TRUE(userInfo.count("public_error_code"));
    // The code is kept as text, "21", although the error itself holds a number.
    EXPECT_EQ(userInfo.at("public_error_code"), Value("21"));
    EXPECT_TRUE(userInfo.count("error"));
}

// The test-device hint is logged once per process, at the first load: its test runs in a fresh
// process, started by TestDeviceHintInAFreshProcess below. Without tracking consent the device
// string is the zero identifier, so the vendor identifier is hashed, and the hint adds the note
// that it may change.
constexpr const char* kTestDeviceHintChildVariable = "SONVALE_AD_SOURCE_TEST_DEVICE_HINT";

TEST_F(AdSourceTest, TheFirstLoadLogsTheTestDeviceHint) {
    // In an ordinary run an earlier test may already have used up the one hint, so the test skips
    // itself unless the variable marks the fresh process.
    if (!std::getenv(kTestDeviceHintChildVariable)) GTEST_SKIP() << "runs in a fresh process";
    // A fixed vendor identifier makes the hash in the hint the same on each run. It has to be set
    // before the load, which is when the hint is made.
    platform::IdentifierForVendor::setForTesting(std::string("1E2DFA89-496A-47FD-9941-DF1FC4E6484A"));
    // Captures the console from before the load, since the hint is not repeated if it is missed.
    adstest::SDKConsole console;
    testroad::scriptSource("TestSourceA", testroad::scriptOfMode("fail", 61));
    useSources(R"(["TestSourceA"])");
    auto outcome = startLoad(GADAdSource::make(), adStringTargeting());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    // The complete text is matched, with the same hash in the Objective-C and the Swift example.
    const std::string hint =
        "<Zivire> To get test ads on this device, set: \nObjective-C\n\tGADMobileAds.sharedInstance.requestConfiguration."
        "testDeviceIdentifiers = @[ @\"40c7084b4845eebce9d07b8a18a055fc\" ];\nSwift\n\tGADMobileAds.sharedInstance()."
        "requestConfiguration.testDeviceIdentifiers = [ \"40c7084b4845eebce9d07b8a18a055fc\" ]";
    // The lines may reach the console after the load has ended, so they are waited for and not
    // just looked up.
    EXPECT_TRUE(waitFor([&] { return console.contains(hint); }));
    EXPECT_TRUE(waitFor([&] {
        return console.contains(
            "<Zivire> Note that test device identifiers may be reset when uninstalling and reinstalling the application.");
    }));
}

TEST(AdSourceInFreshProcesses, TestDeviceHintInAFreshProcess) {
    std::string output;
    // The test is chosen by its full name as text, so renaming the fixture or the test means
    // changing it here as well. The variable is set to "1" in the child, which lifts the skip, and
    // the child's output is printed if it fails.
    EXPECT_TRUE(adstest::runTestInFreshProcess("AdSourceTest.TheFirstLoadLogsTheTestDeviceHint", kTestDeviceHintChildVariable,
                                               "1", output))
        << output;
}
