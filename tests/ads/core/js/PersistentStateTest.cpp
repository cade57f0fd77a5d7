// The page's saved state: which "saveState" actions are kept, where they are stored, the
// "setSdkConstants" action applied through the controller's current page, and whose
// "setUserPreferences" actions count.

#include <gtest/gtest.h>

#include "SDKCoreTestSupport.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADPersistentStateMonitor.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/prefs/GADUserPreferences.h"
#include "ads/core/storage/GADSQLStorage.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

// Posts page actions through the notification centre and checks what the state monitor, the
// settings and the user preferences make of them. A monitor is tied to one source object, so the
// tests post from that source and from strangers and compare the results. The stored state is
// shared through the SQL storage, which is why SetUp overwrites it before a monitor is made.
// Rejected saves show up as error messages, gathered under a lock by the observer.
class PersistentStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        GADSQLStorage::sharedInstance()->setSynchronousString(std::string(), "sdk-core-state");
        // The observer captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        GADSetErrorEventObserverForTesting([this](const std::string& message) {
            std::lock_guard<std::mutex> guard(lock_);
            errors_.push_back(message);
        });
    }
    void TearDown() override { GADSetErrorEventObserverForTesting(nullptr); }

    std::vector<std::string> errors() {
        std::lock_guard<std::mutex> guard(lock_);
        return errors_;
    }

    std::mutex lock_;
    std::vector<std::string> errors_;
};

}  // namespace

TEST_F(PersistentStateTest, OnlyTextKeysWithTextStatesAreSavedAndTheLastSaveOfAKeyWins) {
    auto source = std::make_shared<ActionSource>();
    auto monitor = GADPersistentStateMonitor::make(source);
    // In order: no key, no state, a number as state, a number as key, and parameters that are no
    // dictionary. Each should leave one error message, five in total.
    const std::vector<Value> refused = {
        Value(Value::Dictionary{{"state", Value("s")}}),
        Value(Value::Dictionary{{"key", Value("k")}}),
        Value(Value::Dictionary{{"key", Value("k")}, {"state", Value(5)}}),
        Value(Value::Dictionary{{"key", Value(1)}, {"state", Value("s")}}),
        Value("not a dictionary"),
    };
    for (const Value& parameters : refused) postAction("saveState", source, parameters);
    // Well formed but from another source: it must neither be saved nor add a sixth error, which
    // the exact comparisons below would catch.
    postAction("saveState", std::make_shared<ActionSource>(),
               Value(Value::Dictionary{{"key", Value("other")}, {"state", Value("x")}}));
    postAction("saveState", source, Value(Value::Dictionary{{"key", Value("k")}, {"state", Value("first")}}));
    postAction("saveState", source, Value(Value::Dictionary{{"key", Value("k")}, {"state", Value("second")}}));
    ASSERT_TRUE(adstest::waitUntil(
        [&] { return monitor->savedState().count("k") == 1 && monitor->savedState().at("k") == Value("second"); }));
    EXPECT_EQ(monitor->savedState(), (Value::Dictionary{{"k", Value("second")}, {"version", Value(1)}}));
    EXPECT_EQ(errors(), std::vector<std::string>(
                            refused.size(), "Failed to save SDKCore state. Key or state type is empty or invalid."));
    // Writes queued by the saves have to land before the stored text is read.
    GADSQLStorage::sharedInstance()->flush();
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("sdk-core-state"), R"({"k":"second","version":1})");
    // A later page starts from what was stored.
    EXPECT_EQ(GADPersistentStateMonitor::make(std::make_shared<ActionSource>())->savedState(),
              (Value::Dictionary{{"k", Value("second")}, {"version", Value(1)}}));
}

TEST_F(PersistentStateTest, CorruptStoredStateStartsOverAtVersionOne) {
    // Text that does not parse is discarded whole, leaving a state with just the version entry.
    GADSQLStorage::sharedInstance()->setSynchronousString(std::string("{not json"), "sdk-core-state");
    EXPECT_EQ(GADPersistentStateMonitor::make(std::make_shared<ActionSource>())->savedState(),
              (Value::Dictionary{{"version", Value(1)}}));
}

TEST_F(PersistentStateTest, NewConstantsGoThroughTheCurrentPageWithoutTouchingTheExperimentIdentifiers) {
    installRoutes();
    setSettings({{"allow_early_networking_before_init", Value("1")}, {"sc_html_url", Value(serverURL(kPagePath))}});
    // A page this test loads asks for its constants when adopted; wait for that answer to land.
    const bool loadedBefore = GADJSContextController::sharedInstance()->SDKCoreContext() != nullptr;
    // Made before the page is fetched, so the notification from its first constants answer cannot
    // slip by uncounted.
    SettingsUpdateCounter activation;
    auto page = sharedControllerPage();
    ASSERT_TRUE(page);
    // A page that was already loaded does not ask again here, so waiting for its answer could only
    // time out.
    if (!loadedBefore) ASSERT_TRUE(adstest::waitUntil([&] { return activation.experimentUpdates == 1; }));
    // A second counter starts from zero, leaving out what the activation has just counted.
    SettingsUpdateCounter counter;
    // Set after the activation answer has landed, because such an answer rewrites the experiment
    // identifiers and would replace this list.
    setSettings({{"experiment_ids", Value(R"(["7"])")}});
    postAction("setSdkConstants", page->messageSource(), Value(Value::Dictionary{{"jsc_live", Value(3)}}));
    ASSERT_TRUE(adstest::waitUntil([&] { return counter.settingsUpdates == 1; }));
    GADSettings::sharedInstance()->flush();
    // The number 3 is stored as the text "3".
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("jsc_live"), "3");
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("experiment_ids"), R"(["7"])");
    EXPECT_EQ(counter.experimentUpdates, 0);
    GADSettings::sharedInstance()->resetToDefaults();
}

TEST_F(PersistentStateTest, OnlyTheMonitoredPagesPreferencesAreTaken) {
    auto source = std::make_shared<ActionSource>();
    auto monitor = GADPersistentStateMonitor::make(source);
    const auto& preferences = GADUserPreferences::sharedInstance();
    const Value::Dictionary before = preferences->preferencesConfiguration();
    // Builds an update stamped with the current seconds since boot; for "this page" the arguments
    // are the text {"from":"this page"}.
    auto preferencesFrom = [](const char* page) {
        return Value(Value::Dictionary{{"start_signals_timestamp", Value(GADSecondsSinceBoot())},
                                       {"args", Value(std::string(R"({"from":")") + page + R"("})")}});
    };
    // Observers of the action run during the post, and the preferences read after their own writes.
    postAction("setUserPreferences", std::make_shared<ActionSource>(), preferencesFrom("another page"));
    // The preferences are a shared instance that may already hold something, so the stranger's
    // post is checked against the earlier contents and not against an empty dictionary.
    EXPECT_EQ(preferences->preferencesConfiguration(), before);
    postAction("setUserPreferences", source, preferencesFrom("this page"));
    EXPECT_EQ(preferences->preferencesConfiguration(), (Value::Dictionary{{"from", Value("this page")}}));
    // The page's own time stamp decides: one from before the last accepted update is dropped.
    postAction("setUserPreferences", source,
               Value(Value::Dictionary{{"start_signals_timestamp", Value(1.0)}, {"args", Value(R"({"from":"stale"})")}}));
    // The stale update carried 1.0, earlier than the seconds since boot sent with the accepted
    // one, so "this page" stays.
    EXPECT_EQ(preferences->preferencesConfiguration(), (Value::Dictionary{{"from", Value("this page")}}));
    // Clears the shared preferences for later tests, stamped with the present time so that it
    // counts as newer than the update accepted above.
    preferences->setPreferencesConfiguration(std::nullopt, GADSecondsSinceBoot());
}
