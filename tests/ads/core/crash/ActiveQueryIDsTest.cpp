// The crash context mirrors the distinct identifiers of the live ads after every change.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ErrorReports.h"
#include "ads/core/crash/GADActiveQueryIDManager.h"
#include "ads/core/crash/GADCrashHandlers.h"
#include "ads/core/settings/GADSettings.h"

namespace {

TEST(ActiveQueryIDs, MirrorFollowsAddsAndRemoves) {
    struct Step {
        bool add;
        const char* id;
        const char* mirror;
    };
    const Step steps[] = {
        {false, "zz", ""},    // nothing removed, and still mirrored
        {true, "b", "b"},     {true, "a", "a,b"},  {true, "a", "a,b"}, {false, "a", "a,b"},
        {false, "zz", "a,b"}, {false, "a", "b"},   {false, "b", ""},
    };
    GADActiveQueryIDManager manager;
    GADCrashReporterSetActiveQueryIDs({"stale"});
    for (const Step& step : steps) {
        if (step.add) manager.addQueryID(std::string(step.id));
        else manager.removeQueryID(step.id);
        manager.waitForPendingChangesForTesting();
        EXPECT_EQ(GADCrashReporterActiveQueryIDsForTesting(), step.mirror) << (step.add ? "add " : "remove ") << step.id;
    }
}

// A missing identifier is reported with the list it was not added to, which stays as it was.
TEST(ActiveQueryIDs, AMissingIdentifierIsReportedWithTheList) {
    adstest::ErrorReports reports;
    GADActiveQueryIDManager manager;
    manager.addQueryID(std::string("q7"));
    manager.addQueryID(std::nullopt);
    manager.waitForPendingChangesForTesting();
    EXPECT_EQ(GADCrashReporterActiveQueryIDsForTesting(), "q7");
    std::vector<std::string> messages = reports.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Cannot add nil object to array. Array: ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("q7"), std::string::npos) << messages[0];
}

TEST(ActiveQueryIDs, SwitchedOffGivesNoManager) {
    const auto& settings = GADSettings::sharedInstance();
    settings->addEntriesFromDictionary({{"cr:should_log_query_ids", platform::Value(false)}});
    EXPECT_EQ(GADActiveQueryIDManager::sharedInstance(), nullptr);
    settings->addEntriesFromDictionary({{"cr:should_log_query_ids", platform::Value(true)}});
    auto manager = GADActiveQueryIDManager::sharedInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GADActiveQueryIDManager::sharedInstance(), manager);
}

// Changes still queued when the process exits run against a manager that is still there.
TEST(ActiveQueryIDs, ChangesQueuedAtExitRunSafely) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GADSettings::sharedInstance()->addEntriesFromDictionary({{"cr:should_log_query_ids", platform::Value(true)}});
            auto manager = GADActiveQueryIDManager::sharedInstance();
            for (int i = 0; i < 20000; ++i) manager->removeQueryID("q");
            manager.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
