// Quality signals and the query throttler.
#include <gtest/gtest.h>

#include "ads/core/settings/GADSettings.h"
#include "ads/request/client/GADQualitySignals.h"
#include "ads/request/client/GADQueryThrottler.h"
#include "net/NetTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/util/Random.h"

using platform::Value;

namespace {

// Both steps are unwrapped without a check, so the text must be valid JSON with an object at its
// root. The dictionary is returned by value and so outlives the temporary it is read from.
Value::Dictionary parse(const char* json) { return *Value::fromJSON(json).value().asDictionary(); }

// The throttler is one shared instance and nothing here clears its failures, so each test works on
// ad unit IDs of its own. A new test that reused an ID could see failures left behind by another.
class ThrottlerTest : public ::testing::Test {
protected:
    // Settings are shared as well. Without the reset, BuiltInSettingsRecordNothing could run with
    // the limits an earlier test had set.
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        GADSettings::sharedInstance()->flush();
    }
    // The three numbers are handed over as strings, with both times in milliseconds. A test may
    // call this again midway to change the limits after a failure was registered.
    static void throttle(int64_t count, int64_t span, int64_t timeout) {
        adstest::setSettings({{"unthrottled_query_count", Value(std::to_string(count))},
                              {"recent_failed_queries_timespan_ms", Value(std::to_string(span))},
                              {"recent_failed_queries_timeout_ms", Value(std::to_string(timeout))}});
    }
    // Time stands still unless a test moves it. advance() takes seconds while the settings are in
    // milliseconds, so advance(0.001) is a single millisecond.
    platform::VirtualClock::Scope clock_;
    GADQueryThrottler& throttler_ = GADQueryThrottler::sharedInstance();
};

TEST_F(ThrottlerTest, ThreeFailuresWithinAMinuteHoldRequestsBackThirtySeconds) {
    throttle(3, 60000, 30000);
    const std::string unit = "/6499/three-failures";
    throttler_.registerFailureForAdUnitID(unit);
    clock_->advance(10);
    throttler_.registerFailureForAdUnitID(unit);
    // Two failures are still below the count of three, so nothing is held back.
    EXPECT_EQ(throttler_.throttleDelayForAdUnitID(unit), 0);
    clock_->advance(10);
    throttler_.registerFailureForAdUnitID(unit);
    EXPECT_EQ(throttler_.throttleDelayForAdUnitID(unit), 30);
    EXPECT_EQ(throttler_.throttleDelayForAdUnitID("/6499/another-unit"), 0);
    clock_->advance(40);  // the first failure is now exactly a minute old and still counts
    // The last failure is 40 s old here, longer than the 30 s timeout, yet the full 30 is
    // returned. The delay follows from how many failures lie within the span and isn't counted
    // down from the latest one.
    EXPECT_EQ(throttler_.throttleDelayForAdUnitID(unit), 30);
    // At 60.001 s the first failure is 60001 ms old and drops out of the 60000 ms span. Two
    // remain, one short of the count.
    clock_->advance(0.001);
    EXPECT_EQ(throttler_.throttleDelayForAdUnitID(unit), 0);
}

TEST_F(ThrottlerTest, TheCountCapsTheFailuresKept) {
    throttle(2, 60000, 5000);
    const std::string unit = "/6499/capped";
    for (int i = 0; i < 3; ++i) {
        throttler_.registerFailureForAdUnitID(unit);
        clock_->advance(20);
    }
    // Failures at 0, 20 and 40 s, now 60 s: two kept (20 and 40), both within the minute.
    EXPECT_EQ(throttler_.throttleDelayForAdUnitID(unit), 5);
    // At 80 s and a little, the failure at 20 s ages out, leaving one.
    clock_->advance(20.001);
    EXPECT_EQ(throttler_.throttleDelayForAdUnitID(unit), 0);
}

// The timeout is cut down to whole seconds, not rounded: 2500 ms gives 2 and 999 ms gives no delay
// at all.
TEST_F(ThrottlerTest, DelaysAreWholeSeconds) {
    const struct {
        int64_t timeout;
        double delay;
    } cases[] = {{999, 0}, {1000, 1}, {2500, 2}};
    for (const auto& c : cases) {
        throttle(1, 60000, c.timeout);
        const std::string unit = "/6499/timeout-" + std::to_string(c.timeout);
        throttler_.registerFailureForAdUnitID(unit);
        EXPECT_EQ(throttler_.throttleDelayForAdUnitID(unit), c.delay) << c.timeout;
    }
}

TEST_F(ThrottlerTest, BuiltInSettingsRecordNothing) {
    const std::string unit = "/6499/defaults";
    throttler_.registerFailureForAdUnitID(unit);
    // Throttling is switched on only after the failure was registered. A delay of 0 therefore
    // shows that the failure was dropped on registration and not merely ignored by the query.
    throttle(1, 60000, 30000);
    EXPECT_EQ(throttler_.throttleDelayForAdUnitID(unit), 0);
    EXPECT_EQ(throttler_.throttleDelayForAdUnitID(""), 0);
}

// A time span below 1 ms records nothing, even when the count would throttle.
TEST_F(ThrottlerTest, AZeroTimeSpanRecordsNothing) {
    const std::string unit = "/6499/no-span";
    throttle(1, 0, 30000);
    throttler_.registerFailureForAdUnitID(unit);
    // Widening the span before asking rules out that the zero span only hid a stored failure.
    throttle(1, 60000, 30000);
    EXPECT_EQ(throttler_.throttleDelayForAdUnitID(unit), 0);
}

// A timestamp stays while its age is at most the span: at now 100 and span 50, 50 is kept and 10
// goes. The cap then drops from the front, so 60, 70, 80, 90 with cap 2 leaves the newest, 80 and
// 90.
TEST(PruneTimestampsTest, Table) {
    const struct {
        std::vector<int64_t> before;
        int64_t now, span, cap;
        std::vector<int64_t> after;
    } cases[] = {
        {{}, 100, 50, 3, {}},
        {{10, 60, 90}, 100, 50, 3, {60, 90}},
        {{50, 60, 90}, 100, 50, 3, {50, 60, 90}},
        {{60, 70, 80, 90}, 100, 50, 2, {80, 90}},
        {{10, 20}, 100, 50, 5, {}},
    };
    for (const auto& c : cases) {
        auto timestamps = c.before;
        GADPruneTimestamps(timestamps, c.now, c.span, c.cap);
        EXPECT_EQ(timestamps, c.after);
    }
}

TEST(QualitySignalsTest, ClicksKeepTheirOrderAndIncompleteOnesAreSkipped) {
    platform::VirtualClock::Scope clock;  // wall time 1.8e9 s
    const auto out = GADQualitySignalsDictionary(parse(R"({"quality_signals": {"app": {
        "time_in_session": 35,
        "tclick": [
            {"topen": 1000, "tclose": 4000, "seq_num": "7"},
            {"topen": 0, "tclose": 4000, "seq_num": "8"},
            {"topen": 5000, "tclose": 5500},
            {"topen": 6000, "tclose": 6250, "seq_num": ""},
            {"topen": 7000, "tclose": 9100, "seq_num": "9"}
        ]}}})"));
    // Each entry is tclose minus topen: 4000 - 1000 = 3000 and 9100 - 7000 = 2100. The three
    // clicks between them drop out for a topen of 0, a missing seq_num and an empty one, so both
    // arrays stay the same length and match by index.
    EXPECT_EQ(out.at("pcl"), Value(Value::Array{Value(3000), Value(2100)}));
    EXPECT_EQ(out.at("pseq_nums"), Value(Value::Array{Value("7"), Value("9")}));
    EXPECT_EQ(out.at("time_in_session"), Value(35000));
    // The session start is the wall time less the session's length, in milliseconds: 1800000000000
    // - 35000.
    EXPECT_EQ(out.at("sst"), Value(1799999965000.0));
    EXPECT_EQ(out.at("guci"), Value("0.0.0.0.0.0.0.0"));
    EXPECT_TRUE(out.at("c").isInteger());
}

TEST(QualitySignalsTest, NoClicksWriteNoArrays) {
    platform::VirtualClock::Scope clock;
    const auto out = GADQualitySignalsDictionary({});
    EXPECT_FALSE(out.contains("pcl"));
    EXPECT_FALSE(out.contains("pseq_nums"));
    EXPECT_EQ(out.at("time_in_session"), Value(0));
    EXPECT_EQ(out.at("sst"), Value(1800000000000.0));
}

// The seed is set twice so that the expected draws and the dictionary's own start from the same
// sequence. The first seed's scope has to close before the second opens, and the draws are
// separate statements because their order decides which half each one fills.
TEST(QualitySignalsTest, TheCorrelatorIsTwoDrawsHighThenLow) {
    uint64_t high, low;
    {
        platform::ScopedRandomSeed seed(42);
        high = platform::randomUInt32();
        low = platform::randomUInt32();
    }
    platform::ScopedRandomSeed seed(42);
    const auto out = GADQualitySignalsDictionary({});
    EXPECT_EQ(out.at("c").unsignedIntegerValue(), (high << 32) | low);
}

// The last number is a sum of flags: 2 for tfua, 8 for npa and 128 for an SDK ID of 300, so all
// three give 138. A flag that is present but false adds nothing, nor does the ID 301.
TEST(QualitySignalsTest, PrivacyCodes) {
    const struct {
        const char* signals;
        const char* code;
    } cases[] = {
        {R"({})", "0.0.0.0.0.0.0.0"},
        {R"({"p_signals": {"tfua": true}})", "0.0.0.0.0.0.0.2"},
        {R"({"p_signals": {"npa": true}})", "0.0.0.0.0.0.0.8"},
        {R"({"fwd_info": {"IABTCF_CmpSdkID": 300}})", "0.0.0.0.0.0.0.128"},
        {R"({"p_signals": {"npa": true, "tfua": true}, "fwd_info": {"IABTCF_CmpSdkID": 300}})", "0.0.0.0.0.0.0.138"},
        {R"({"p_signals": {"npa": false, "tfua": false}, "fwd_info": {"IABTCF_CmpSdkID": 301}})", "0.0.0.0.0.0.0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(GADPrivacyCodeString(parse(c.signals)), c.code) << c.signals;
}

}  // namespace
