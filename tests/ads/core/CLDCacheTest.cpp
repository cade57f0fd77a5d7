// The configuration cache: validity by creation time and time to live, cached reads, and the
// expiry notice on the virtual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "AdsTestEnvironment.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/crash/GADCrashReporterPersistedCount.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"

using platform::Value;

namespace {

// Exercises the configuration cache by writing its creation time and time to live straight into
// the shared storage, then reading back through the cache's own functions. A virtual clock drives
// every age and expiry, so the boundaries are exact to the second. Two cases need a process in
// which nothing has happened yet: each has a child test that skips unless an environment variable
// is set, and a parent test that starts it in a fresh process. setCache only writes the two
// values, so an expiry notice also needs GADCLDCacheStoreSettings, GADCLDCacheScheduleExpiry or
// the application's start.
void setCache(double ageSeconds, double ttl) {
    const auto& storage = GADSQLStorage::sharedInstance();
    char creation[64];
    std::snprintf(creation, sizeof creation, "%.6f", GADCLDCacheCurrentTime() - ageSeconds);
    storage->setString(creation, kGADCLDCacheCreationKey);
    storage->setString(std::to_string(ttl), kGADCLDCacheTTLKey);
}

// Writes the count as the raw four bytes of a uint32_t, or just leaves the file removed when there
// is none. The write goes past the crash reporter, so it must then forget any count it already
// holds.
void writeCrashCount(std::optional<uint32_t> count) {
    const std::string path = *GADCrashReporterCountFilePath();
    std::filesystem::remove(path);
    if (count) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&*count), sizeof *count);
    GADCrashReporterForgetCountForTesting();
}

constexpr const char* kResetCaseVariable = "ADS_TESTS_CLD_RESET_CASE";

}  // namespace

// Runs only as the process that CLDCache.APersistentStateResetEmptiesTheCachedEntriesOnce starts:
// whether the persistent state is reset is decided once per process.
TEST(CLDCacheResetChild, CachedEntriesAfterTheDecision) {
    // The variable does two jobs: its presence lets the child run, and its value picks the case.
    const char* which = std::getenv(kResetCaseVariable);
    if (!which) GTEST_SKIP() << "runs only as a fresh process";
    const bool crashLoop = std::string(which) == "crash-loop";
    // The count has to be on disk before the first cached read below, because the reset decision
    // is not taken again in this process.
    writeCrashCount(crashLoop ? 2u : 1u);  // two crashes are needed by default

    // The scope comes before setCache, which computes the creation time from the current time.
    platform::VirtualClock::Scope clock;
    setCache(0, 3600);
    const auto& storage = GADSQLStorage::sharedInstance();
    storage->setString(R"([{"id":"u1"}])", "ad_unit_id_settings");
    storage->setString(R"([{"a":1}])", "adapter_settings");
    storage->setString(R"([{"s":1}])", "signal_adapters");
    storage->setString(R"({"banner":["p"]})", "ad_unit_patterns");
    storage->setString(R"({"i":1})", "initializer_settings");

    // Each entry above holds exactly one element, so a size of 1 means it survived and 0 means the
    // reset emptied it.
    const size_t kept = crashLoop ? 0u : 1u;
    EXPECT_EQ(GADCLDCachedAdUnitIDSettings().size(), kept);
    EXPECT_EQ(GADCachedAdapterSettingsValue().size(), kept);
    EXPECT_EQ(GADCLDCachedSignalAdapters().size(), kept);
    EXPECT_EQ(GADCachedAdUnitPatternsValue().size(), kept);
    EXPECT_EQ(GADCLDCachedInitializerSettings().size(), kept);
    // This also shows that the empty reads come from the reset and not from an invalid cache,
    // which would read as empty too.
    EXPECT_TRUE(GADCLDCacheIsValid()) << "creation time and time to live are left as they are";
    if (crashLoop) {
        // Stored as the empty containers each reader expects, for the launches that follow too.
        for (const auto& [key, text] : {std::pair{"adapter_settings", "[]"}, std::pair{"ad_unit_id_settings", "[]"},
                                        std::pair{"signal_adapters", "[]"}, std::pair{"ad_unit_patterns", "{}"},
                                        std::pair{"initializer_settings", "{}"}}) {
            // Looks at the stored text itself, since a reader returning nothing would not prove
            // that storage was changed.
            EXPECT_EQ(storage->stringForKey(key), text) << key;
        }
    }

    // Once per process: a configuration stored after the reset is read.
    GADCLDCacheStoreSettings({{"ad_unit_id_settings", Value::array({Value("u2"), Value("u3")})}});
    // Two elements tell the new configuration apart from both the seeded single one and an emptied
    // entry.
    EXPECT_EQ(GADCLDCachedAdUnitIDSettings().size(), 2u);
    // Removes the count file so that a later launch does not find this test's crashes.
    writeCrashCount(std::nullopt);
}

TEST(CLDCache, APersistentStateResetEmptiesTheCachedEntriesOnce) {
    // One process can only take one decision, so each case gets its own; "one-crash" is the
    // control that must keep its entries.
    for (const char* which : {"crash-loop", "one-crash"}) {
        SCOPED_TRACE(which);
        std::string output;
        EXPECT_TRUE(adstest::runTestInFreshProcess("CLDCacheResetChild.CachedEntriesAfterTheDecision",
                                                   kResetCaseVariable, which, output))
            << output;
    }
}

constexpr const char* kStartCaseVariable = "ADS_TESTS_CLD_START_CASE";

// Runs only as the process that CLDCache.ACacheFromAnEarlierLaunchExpiresOnTimeAfterTheStart
// starts: the cache was stored by an earlier launch and nothing has stored one since.
TEST(CLDCacheStartChild, TheStartSchedulesTheExpiry) {
    if (!std::getenv(kStartCaseVariable)) GTEST_SKIP() << "runs only as a fresh process";
    platform::VirtualClock::Scope clock;
    // Writes storage only and schedules nothing, so the notice expected below can only come from
    // the early activities.
    setCache(0, 100);
    // Declared before the observers that capture it by reference, so it is destroyed after them.
    std::atomic<int> expired{0};
    GADObserverCollection observers;
    observers.addObserverForName(kGADCLDCacheExpireDidNotification, GADApplication::sharedInstance(), nullptr,
                                 [&](const GADNotification&) { ++expired; });
    GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
    clock->advance(99);
    // Lets work already due on the main loop run, so that a notice sent too early would be counted
    // before the check.
    platform::RunLoop::main().pump();
    EXPECT_EQ(expired.load(), 0);
    clock->advance(1);
    EXPECT_TRUE(adstest::waitUntil([&] { return expired.load() == 1; }));
}

TEST(CLDCache, ACacheFromAnEarlierLaunchExpiresOnTimeAfterTheStart) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("CLDCacheStartChild.TheStartSchedulesTheExpiry", kStartCaseVariable, "1",
                                               output))
        << output;
}

TEST(CLDCache, ValidityByCreationAndTimeToLive) {
    platform::VirtualClock::Scope clock;
    // Together the cases fix the rule: the age must not be negative, and it must be below the time
    // to live unless that is negative. At 3600 s, 3599 is still valid and 3600 is not.
    struct Case {
        const char* name;
        double age;
        double ttl;
        bool valid;
    };
    const Case cases[] = {
        {"3599 s into 3600", 3599, 3600, true},
        {"3600 s into 3600", 3600, 3600, false},
        {"negative ttl never expires", 1e7, -1, true},
        {"zero ttl is no cache", 1, 0, false},
        {"created in the future", -10, 3600, false},
        {"negative ttl is still invalid before its creation", -10, -1, false},
    };
    for (const Case& c : cases) {
        setCache(c.age, c.ttl);
        EXPECT_EQ(GADCLDCacheIsValid(), c.valid) << c.name;
    }
    // The time to live is still -1 from the last case, which never expires, so the zero creation
    // time alone makes the cache invalid.
    GADSQLStorage::sharedInstance()->setString("0", kGADCLDCacheCreationKey);
    EXPECT_FALSE(GADCLDCacheIsValid());
    EXPECT_TRUE(GADCLDCachedAdUnitIDSettings().empty()) << "no cache reads as empty";
}

TEST(CLDCache, StoredEntriesAreReadWhileValidAndExpiryIsAnnounced) {
    platform::VirtualClock::Scope clock;
    std::atomic<int> expired{0};
    GADObserverCollection observers;
    observers.addObserverForName(kGADCLDCacheExpireDidNotification, GADApplication::sharedInstance(), nullptr,
                                 [&](const GADNotification&) { ++expired; });

    setCache(0, 100);
    // The five known entries differ in content, so a reader that used another's key would fail.
    // "other" and "label" have no reader of their own and show the stored text: a number becomes
    // "5", a string is kept without quotes.
    GADCLDCacheStoreSettings({{"ad_unit_id_settings", Value::array({Value::dictionary({{"id", Value("u1")}})})},
                              {"ad_unit_patterns", Value::dictionary({{"p", Value(1)}})},
                              {"signal_adapters", Value::array({Value("s1"), Value("s2")})},
                              {"adapter_settings", Value::array({Value("a1"), Value("a2"), Value("a3")})},
                              {"initializer_settings", Value::dictionary({{"i", Value(1)}, {"j", Value(2)}})},
                              {"other", Value(5)},
                              {"label", Value("text")}});
    EXPECT_EQ(GADCLDCachedAdUnitIDSettings(), (Value::Array{Value::dictionary({{"id", Value("u1")}})}));
    EXPECT_EQ(GADCachedAdUnitPatternsValue(), (Value::Dictionary{{"p", Value(1)}}));
    EXPECT_EQ(GADCLDCachedSignalAdapters(), (Value::Array{Value("s1"), Value("s2")}));
    EXPECT_EQ(GADCachedAdapterSettingsValue(), (Value::Array{Value("a1"), Value("a2"), Value("a3")}));
    EXPECT_EQ(GADCLDCachedInitializerSettings(), (Value::Dictionary{{"i", Value(1)}, {"j", Value(2)}}));
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("other"), "5");
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("label"), "text");

    clock->advance(99);
    platform::RunLoop::main().pump();
    EXPECT_EQ(expired.load(), 0);
    clock->advance(1);
    // Stops the test on failure, because the counts below build on this first notice.
    ASSERT_TRUE(adstest::waitUntil([&] { return expired.load() == 1; }));
    EXPECT_TRUE(GADCLDCachedAdUnitIDSettings().empty()) << "an expired cache reads as empty";

    // A cache renewed before its old expiry is not announced as expired.
    setCache(0, 50);
    // Schedules for second 50. The renewal at second 30 moves the end to second 80, so at second
    // 55 the old deadline has passed while the cache still has 25 s left, and the count stays at
    // 1.
    GADCLDCacheScheduleExpiry();
    clock->advance(30);
    setCache(0, 50);
    clock->advance(25);
    platform::RunLoop::main().pump();
    EXPECT_EQ(expired.load(), 1);

    // A negative time to live schedules nothing.
    setCache(0, -1);
    GADCLDCacheScheduleExpiry();
    clock->advance(1e6);
    platform::RunLoop::main().pump();
    EXPECT_EQ(expired.load(), 1);

    // A cache created 40 s ago with 100 s to live expires 60 s from now.
    setCache(40, 100);
    // The age already reached counts: 40 + 59 = 99 s is still alive, and one more second makes 100
    // and the second notice.
    GADCLDCacheScheduleExpiry();
    clock->advance(59);
    platform::RunLoop::main().pump();
    EXPECT_EQ(expired.load(), 1);
    clock->advance(1);
    EXPECT_TRUE(adstest::waitUntil([&] { return expired.load() == 2; }));
}
