/*
 * Sends identifiers, events, exposures and screen names through GADAnalytics and compares them
 * with what the tests' own framework answers or has recorded. Events arrive with a delay, so those
 * tests wait for the record, while exposure and screen calls are read back at once. A framework is
 * registered once per process, from an environment variable read at start-up. For that reason
 * EachFlawedFrameworkIsHandled runs each FlawedAnalyticsChild test in a fresh process with its
 * variant set, and in an ordinary run those tests skip themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "AdsTestEnvironment.h"
#include "TestAnalyticsProvider.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/analytics/GADAnalytics.h"

namespace {

using platform::Value;

// Clearing the record also restores the identifiers that a test may have changed, and TearDown
// brings back the settings, among them the switch that turns the bridge off.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override { measuretest::clearAnalyticsRecord(); }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

TEST_F(AnalyticsTest, FrameworkFoundByClassNameAnswersItsIdentifiers) {
    auto analytics = GADAnalytics::sharedInstance();
    ASSERT_NE(analytics, nullptr);
    // The framework answers "1:zivire-app" to zivireAppID and "1:analytics-app" to analyticsAppID,
    // so the value shows which of the two the bridge took.
    EXPECT_EQ(analytics->zivireAppID(), "1:analytics-app") << "analyticsAppID wins when answered";
    EXPECT_EQ(analytics->appInstanceID(), "instance-7");
    EXPECT_EQ(analytics->adEventID(), "event-42");
    EXPECT_EQ(analytics->appIDOrigin(), std::nullopt);
    // The same bridge has just answered nullopt, so it must ask the framework again and not hold
    // on to its first answer.
    measuretest::setChangingIdentifiers({.origin = "play"});
    EXPECT_EQ(analytics->appIDOrigin(), "play");
    EXPECT_EQ(GADAnalytics::sharedInstance(), analytics);
}

TEST_F(AnalyticsTest, TheSettingSwitchesTheBridgeOff) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"gads:sai:enabled", Value(false)}});
    // The setting has to be looked at on each call: the instance disappears and comes back within
    // one process.
    EXPECT_EQ(GADAnalytics::sharedInstance(), nullptr);
    GADSettings::sharedInstance()->resetToDefaults();
    EXPECT_NE(GADAnalytics::sharedInstance(), nullptr);
}

TEST_F(AnalyticsTest, EventsReachTheFrameworkWithOriginAndAddedParameters) {
    struct Case {
        std::string name;
        std::optional<std::string> adEventID;
        std::optional<Value::Dictionary> parameters;
        Value::Dictionary expected;
    };
    // "_ac" gets "_r" = 1 on top of its ID and its own parameters, while "_ai" carries just the
    // ID. "_ar" has no ID, so its parameters pass unchanged; the "_ai" among them is a plain
    // parameter key there, not an event name.
    const std::vector<Case> cases = {
        {"_ac", "E1", Value::Dictionary{{"k", Value("v")}},
         {{"k", Value("v")}, {"_aeid", Value("E1")}, {"_r", Value(1)}}},
        {"_ai", "E2", std::nullopt, {{"_aeid", Value("E2")}}},
        {"_ar", std::nullopt, Value::Dictionary{{"_ai", Value("unit")}, {"reward_value", Value(5)}},
         {{"_ai", Value("unit")}, {"reward_value", Value(5)}}},
    };
    auto analytics = GADAnalytics::sharedInstance();
    ASSERT_NE(analytics, nullptr);
    for (const auto& c : cases) {
        // With the record emptied for each case, the wait can ask for exactly one event, and
        // front() is the event of this case.
        measuretest::clearAnalyticsRecord();
        analytics->logEventWithName(c.name, c.adEventID, c.parameters);
        ASSERT_TRUE(adstest::waitUntil([] { return measuretest::analyticsRecord().events.size() == 1; })) << c.name;
        const auto event = measuretest::analyticsRecord().events.front();
        EXPECT_EQ(event.origin, "am") << c.name;
        EXPECT_EQ(event.name, c.name);
        EXPECT_EQ(event.parameters, c.expected) << c.name;
    }
}

TEST_F(AnalyticsTest, AnEventWithNeitherIDNorParametersIsDropped) {
    auto analytics = GADAnalytics::sharedInstance();
    ASSERT_NE(analytics, nullptr);
    analytics->logEventWithName("_ac", std::nullopt, std::nullopt);
    // Nothing signals that an event was dropped, so a second, valid event is logged after it. Once
    // the marker has arrived, an earlier event would be in the record too, provided that events
    // keep their order.
    analytics->logEventWithName("_marker", "M", std::nullopt);
    ASSERT_TRUE(adstest::waitUntil([] { return !measuretest::analyticsRecord().events.empty(); }));
    const auto events = measuretest::analyticsRecord().events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().name, "_marker");
}

TEST_F(AnalyticsTest, ExposureAndScreenNamesAreForwardedAndANilAdUnitDoesNothing) {
    auto analytics = GADAnalytics::sharedInstance();
    ASSERT_NE(analytics, nullptr);
    // The calls without an ad unit are mixed in with the real ones. The record below must hold
    // just the two entries for "unit-1".
    analytics->beginAdUnitExposure(std::nullopt);
    analytics->beginAdUnitExposure("unit-1");
    analytics->endAdUnitExposure(std::nullopt);
    analytics->endAdUnitExposure("unit-1");
    std::optional<std::string> name, screenClass;
    analytics->getScreenName(name, screenClass);
    EXPECT_EQ(name, "Player");
    analytics->setScreenName("Player/Interstitial", std::nullopt);
    const auto record = measuretest::analyticsRecord();
    EXPECT_EQ(record.exposureCalls, (std::vector<std::string>{"begin:unit-1", "end:unit-1"}));
    EXPECT_EQ(record.screenNames, (std::vector<std::string>{"Player/Interstitial"}));
}

// Each runs in a fresh process with a flawed framework (see TestAnalyticsProvider.h).
TEST(FlawedAnalyticsChild, Absent) {
    // In an ordinary run the complete framework is registered and the expectation below would
    // fail. The guard checks only that the variable is set; its value comes from the table in
    // EachFlawedFrameworkIsHandled.
    if (!std::getenv(measuretest::kAnalyticsVariantVariable)) GTEST_SKIP() << "runs in a fresh process";
    EXPECT_EQ(GADAnalytics::sharedInstance(), nullptr);
}

TEST(FlawedAnalyticsChild, NoAdEventID) {
    if (!std::getenv(measuretest::kAnalyticsVariantVariable)) GTEST_SKIP() << "runs in a fresh process";
    EXPECT_EQ(GADAnalytics::sharedInstance(), nullptr) << "the identifiers must answer adEventID";
}

TEST(FlawedAnalyticsChild, PartialReporters) {
    if (!std::getenv(measuretest::kAnalyticsVariantVariable)) GTEST_SKIP() << "runs in a fresh process";
    auto analytics = GADAnalytics::sharedInstance();
    ASSERT_NE(analytics, nullptr) << "reporters are dropped, the instance stays";
    // Each reporter is registered with one of its two methods. That is not enough: the bridge
    // drops the whole reporter, so even beginAdUnitExposure, which is registered, is not forwarded
    // below.
    EXPECT_FALSE(analytics->hasAdExposureReporter());
    EXPECT_FALSE(analytics->hasScreenViewReporter());
    // The identifiers object would return "play" if it were called. The bridge has to go by the
    // registered method names, and origin is not among them.
    measuretest::setChangingIdentifiers({.origin = "play"});
    EXPECT_EQ(analytics->appIDOrigin(), std::nullopt) << "the identifiers do not answer origin";
    analytics->beginAdUnitExposure("unit-1");
    analytics->setScreenName("Player/Interstitial", std::nullopt);
    const auto record = measuretest::analyticsRecord();
    EXPECT_TRUE(record.exposureCalls.empty());
    EXPECT_TRUE(record.screenNames.empty());
}

TEST(FlawedAnalytics, EachFlawedFrameworkIsHandled) {
    // Each variant must match a string that the provider checks for. With an unknown one the
    // provider registers the complete framework, and the child test fails.
    const std::pair<const char*, const char*> cases[] = {
        {"FlawedAnalyticsChild.Absent", "absent"},
        {"FlawedAnalyticsChild.NoAdEventID", "no-ad-event-id"},
        {"FlawedAnalyticsChild.PartialReporters", "partial-reporters"},
    };
    for (const auto& [test, variant] : cases) {
        std::string output;
        EXPECT_TRUE(adstest::runTestInFreshProcess(test, measuretest::kAnalyticsVariantVariable, variant, output))
            << variant << "\n" << output;
    }
}

}  // namespace
