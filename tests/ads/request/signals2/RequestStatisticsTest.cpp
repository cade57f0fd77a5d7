// The request statistics source "rs": sequence numbers and counts, the quality session, click
// timings and per-ad-unit download times, driven through the bus on the virtual clock.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"

#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/signals/GADRequestStatisticsSignals.h"
#include "platform/core/Clock.h"

namespace adstest {

// Stands in for the load road's request: the statistics know it by its class name and read its
// event context.
class GADServerRequest : public platform::Object, public GADEventContextSource {
public:
    explicit GADServerRequest(const std::string& adUnit) : context_(GADEventContext::make(GADEventContext::rootContext(), "request")) {
        context_->setUserInfoObject(platform::Value(adUnit), "ad_unit");
    }
    std::shared_ptr<GADEventContext> context() const override { return context_; }

private:
    std::shared_ptr<GADEventContext> context_;
};

}  // namespace adstest

namespace {

using platform::Value;

// A return to the foreground marks the process's application as switched for good
// ("app_switched"), which the device signals' tests of this program expect it not to be: the tests
// that return run in fresh processes, started by ReturnsToTheForeground below.
constexpr const char* kForegroundChildVariable = "SONVALE_REQUEST_STATISTICS_FOREGROUND";
bool inForegroundChild() { return std::getenv(kForegroundChildVariable) != nullptr; }

class RequestStatistics : public ::testing::Test {
protected:
    void SetUp() override { statistics_ = GADRequestStatisticsSignals::make(GADSQLStorage::make(std::nullopt)); }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }

    Value::Dictionary nextRequestApp() {
        Value::Dictionary dictionary;
        std::shared_ptr<platform::DispatchQueue> queue;
        GADSignalCreationBlock block;
        EXPECT_TRUE(statistics_->getSignalUpdateQueue(queue, block));
        EXPECT_EQ(queue, platform::DispatchQueue::global(platform::QoS::Default));
        block()->addSignalEntriesToMutableDictionary(dictionary);
        return *dictionary["quality_signals"].asDictionary()->at("app").asDictionary();
    }

    static std::shared_ptr<GADAdContent> adOfUnit(const std::string& adUnit, const std::string& sequenceNumber) {
        auto context = GADEventContext::make(GADEventContext::rootContext(), "ad");
        context->setUserInfoObject(Value(adUnit), "ad_unit");
        context->setUserInfoObject(Value(sequenceNumber), "seq_num");
        return std::make_shared<GADAdContent>(context);
    }

    std::shared_ptr<GADRequestStatisticsSignals> statistics_;
};

TEST_F(RequestStatistics, SequenceNumberAndPriorRequestsCountEachRequest) {
    Value::Dictionary first = nextRequestApp();
    EXPECT_EQ(first["seq_num"], Value(1));
    EXPECT_EQ(first["preqs"], Value(0));
    EXPECT_EQ(first["preqs_in_session"], Value(0));
    EXPECT_EQ(first["time_in_session"], Value(0));
    EXPECT_TRUE(first["time_in_session"].isInteger());
    EXPECT_EQ(first["tclick"], Value::array());
    EXPECT_EQ(first["session_id"].asString()->size(), 20u);

    Value::Dictionary second = nextRequestApp();
    EXPECT_EQ(second["seq_num"], Value(2));
    EXPECT_EQ(second["preqs"], Value(1));
    EXPECT_EQ(second["preqs_in_session"], Value(1));

    // A lifecycle ping between two requests uses up a number.
    EXPECT_EQ(statistics_->nextSequenceNumber(), 3);
    Value::Dictionary third = nextRequestApp();
    EXPECT_EQ(third["seq_num"], Value(4));
    EXPECT_EQ(third["preqs"], Value(2));
}

TEST_F(RequestStatistics, ClickThatLeavesAndReturnsMakesOneClickRecord) {
    if (!inForegroundChild()) GTEST_SKIP() << "runs in a fresh process";
    platform::VirtualClock::Scope clock;  // monotonic 1000 s
    auto ad = adOfUnit("/6499/example/banner", "7");
    GADPostNotification(kGADAdClickDidNotification, ad);
    GADPostNotification(kGADApplicationLeaveWillNotification, ad);
    GADPostNotification(kGADAppBackgroundDidNotification, ad);
    clock->advance(4.5);
    GADPostNotification(kGADAppForegroundWillNotification, ad);

    const Value::Array expected{Value::dictionary({
        {"topen", Value(1000000)},
        {"tclose", Value(1004500)},
        {"seq_num", Value("7")},
    })};
    EXPECT_EQ(nextRequestApp()["tclick"], Value(expected));
    EXPECT_EQ(nextRequestApp()["tclick"], Value::array());
    EXPECT_EQ(statistics_->statisticsForAdUnitID("/6499/example/banner"), (Value::Dictionary{{"pcc", Value(1)}}));
}

// A click closed by the end of an intermission is recorded at once; at most ten records wait
// for the next request, the oldest giving way.
TEST_F(RequestStatistics, ClicksEndedByAnIntermissionKeepTheTenNewest) {
    platform::VirtualClock::Scope clock;
    std::vector<std::shared_ptr<GADAdContent>> ads;  // the statistics hold their ads weakly
    for (int i = 1; i <= 11; ++i) {
        auto ad = adOfUnit("/6499/example/intermission", std::to_string(i));
        ads.push_back(ad);
        GADPostNotification(kGADAdClickDidNotification, ad);
        clock->advance(1);
        GADPostNotification(kGADIntermissionEndDidNotification, ad);
    }
    const Value tclick = nextRequestApp()["tclick"];
    ASSERT_TRUE(tclick.isArray());
    std::vector<std::string> sequenceNumbers;
    for (const auto& record : *tclick.asArray()) sequenceNumbers.push_back(record.find("seq_num")->stringValue());
    EXPECT_EQ(sequenceNumbers, (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
}

TEST_F(RequestStatistics, ClickWithoutSequenceNumberMakesNoRecord) {
    if (!inForegroundChild()) GTEST_SKIP() << "runs in a fresh process";
    adstest::ErrorReports reports;
    auto ad = adOfUnit("/6499/example/banner", "");
    GADPostNotification(kGADAdClickDidNotification, ad);
    GADPostNotification(kGADApplicationLeaveWillNotification, ad);
    GADPostNotification(kGADAppForegroundWillNotification, ad);
    EXPECT_EQ(nextRequestApp()["tclick"], Value::array());
    // The process's shared statistics, when an earlier test made them, report the same.
    EXPECT_GE(reports.count("Missing a sequence number for an ad click"), 1u);
}

TEST_F(RequestStatistics, QualitySessionResetsAfterMoreThanTheTimeoutInTheBackground) {
    if (!inForegroundChild()) GTEST_SKIP() << "runs in a fresh process";
    struct Case {
        double secondsAway;
        int64_t preqsInSession;
    };
    for (const Case& c : {Case{299, 2}, Case{301, 0}}) {
        SCOPED_TRACE(c.secondsAway);
        platform::VirtualClock::Scope clock;
        statistics_ = GADRequestStatisticsSignals::make(GADSQLStorage::make(std::nullopt));
        nextRequestApp();
        nextRequestApp();
        auto poster = adOfUnit("unit", "1");
        GADPostNotification("UIApplicationWillResignActiveNotification", poster);
        clock->advance(c.secondsAway);
        GADPostNotification(kGADAppForegroundWillNotification, poster);
        EXPECT_EQ(nextRequestApp()["preqs_in_session"], Value(c.preqsInSession));
    }
}

TEST(RequestStatisticsInFreshProcesses, ReturnsToTheForeground) {
    for (const char* test : {"RequestStatistics.ClickThatLeavesAndReturnsMakesOneClickRecord",
                             "RequestStatistics.ClickWithoutSequenceNumberMakesNoRecord",
                             "RequestStatistics.QualitySessionResetsAfterMoreThanTheTimeoutInTheBackground"}) {
        std::string output;
        EXPECT_TRUE(adstest::runTestInFreshProcess(test, kForegroundChildVariable, "1", output)) << test << "\n" << output;
    }
}

TEST_F(RequestStatistics, PersistentSessionSurvivesARestartAndResetsWhenTheClockWentBack) {
    platform::VirtualClock::Scope clock;  // wall time 1.8e9 s since 1970
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"persist_session_app_closure", Value(true)}});
    auto storage = GADSQLStorage::make(std::nullopt);
    statistics_ = GADRequestStatisticsSignals::make(storage);
    EXPECT_EQ(nextRequestApp()["time_in_session"], Value(0));
    clock->advance(12);
    EXPECT_EQ(nextRequestApp()["time_in_session"], Value(12.0));
    auto poster = adOfUnit("unit", "1");
    GADPostNotification("UIApplicationWillResignActiveNotification", poster);
    clock->advance(3);

    // The next process on the same store carries on the session.
    statistics_ = GADRequestStatisticsSignals::make(storage);
    Value::Dictionary resumed = nextRequestApp();
    EXPECT_EQ(resumed["preqs_in_session"], Value(2));
    EXPECT_EQ(resumed["time_in_session"], Value(15.0));

    // Away for more than the timeout since the last engagement, the next process starts anew;
    // within it, it carries on.
    GADPostNotification("UIApplicationWillResignActiveNotification", poster);
    statistics_->statisticsForAdUnitID("");  // the engagement is stored on the statistics' queue
    clock->advance(300);
    statistics_ = GADRequestStatisticsSignals::make(storage);
    EXPECT_EQ(nextRequestApp()["preqs_in_session"], Value(3));
    GADPostNotification("UIApplicationWillResignActiveNotification", poster);
    statistics_->statisticsForAdUnitID("");
    clock->advance(301);
    statistics_ = GADRequestStatisticsSignals::make(storage);
    Value::Dictionary timedOut = nextRequestApp();
    EXPECT_EQ(timedOut["preqs_in_session"], Value(0));
    EXPECT_EQ(timedOut["time_in_session"], Value(0));

    // A device clock set back before the last engagement starts a new session at start-up.
    storage->setString("900000000", kGADLastEngagementDeviceTimeKey);
    statistics_ = GADRequestStatisticsSignals::make(storage);
    Value::Dictionary reset = nextRequestApp();
    EXPECT_EQ(reset["preqs_in_session"], Value(0));
    EXPECT_EQ(reset["time_in_session"], Value(0));
}

TEST_F(RequestStatistics, DownloadTimeIsTheTimeFromSendingToTheLoadedResponse) {
    // Only an answer that brought ads is a load; a no-fill or a failure leaves the unit alone.
    struct Case {
        const char* adUnit;
        Value::Dictionary userInfo;
        Value::Dictionary expected;
    };
    const Case cases[] = {
        {"/6499/example/filled", {{"ads", Value::array({Value("ad")})}}, {{"dload", Value(250)}}},
        {"/6499/example/nofill", {{"ads", Value::array()}}, {}},
        {"/6499/example/failed", {{"error", Value("No ad to show.")}}, {}},
        {"/6499/example/not-a-list", {{"ads", Value("ad")}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adUnit);
        platform::VirtualClock::Scope clock;
        auto request = std::make_shared<adstest::GADServerRequest>(c.adUnit);
        GADPostNotification("com.zivire.server-request.network.request.will", request);
        clock->advance(0.25);
        GADPostNotification("com.zivire.server-request.load.did", request, c.userInfo);
        EXPECT_EQ(statistics_->statisticsForAdUnitID(c.adUnit), c.expected);
    }
}

TEST_F(RequestStatistics, LoadWithoutNetworkRequestLeavesTheDownloadTimeAlone) {
    // An ad string rendered as it is never sends a network request, so it has no "treq".
    platform::VirtualClock::Scope clock;
    auto request = std::make_shared<adstest::GADServerRequest>("/6499/example/adstring");
    GADPostNotification("com.zivire.server-request.load.did", request,
                        Value::Dictionary{{"ads", Value::array({Value("ad")})}});
    EXPECT_EQ(statistics_->statisticsForAdUnitID("/6499/example/adstring"), Value::Dictionary());
}

TEST_F(RequestStatistics, NotificationsFromTheWrongKindOfObjectAreIgnored) {
    platform::VirtualClock::Scope clock;
    adstest::ErrorReports reports;
    auto ad = adOfUnit("/6499/example/banner", "1");
    GADPostNotification("com.zivire.server-request.network.request.will", ad);
    GADPostNotification("com.zivire.server-request.load.did", ad, Value::Dictionary{{"ads", Value::array({Value("ad")})}});
    auto request = std::make_shared<adstest::GADServerRequest>("/6499/example/banner");
    GADPostNotification(kGADAdClickDidNotification, request);
    EXPECT_EQ(statistics_->statisticsForAdUnitID("/6499/example/banner"), Value::Dictionary());
    size_t unexpected = 0;
    for (const auto& message : reports.messages()) {
        unexpected += message.rfind("Notification posted by unexpected object.\nExpected class: ", 0) == 0;
    }
    EXPECT_GE(unexpected, 3u);  // one per post, from each live statistics object
}

TEST_F(RequestStatistics, AdUnitTableStopsAtItsLimit) {
    adstest::ErrorReports reports;
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"max_ad_unit_stats", Value("2")}});
    // Every click counts for its ad unit; a unit past the limit gets no record.
    for (const char* unit : {"a", "b", "a", "c", "a"}) GADPostNotification(kGADAdClickDidNotification, adOfUnit(unit, "1"));
    EXPECT_EQ(statistics_->statisticsForAdUnitID("a"), (Value::Dictionary{{"pcc", Value(3)}}));
    EXPECT_EQ(statistics_->statisticsForAdUnitID("b"), (Value::Dictionary{{"pcc", Value(1)}}));
    EXPECT_EQ(statistics_->statisticsForAdUnitID("c"), Value::Dictionary());
    EXPECT_GE(reports.count("Max cache size for ad unit stats has been reached."), 1u);
}

}  // namespace
