// Application state events, the persistent-state reset rule, the crash count reader, test mode,
// the networking gate and the session number.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "AdsTestEnvironment.h"
#include "ads/core/app/GADActiveStateObservers.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/core/crash/GADCrashReporterPersistedCount.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADAdapterSettings.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADKeyValueDatabase.h"
#include "ads/core/storage/GADSDKSupportDirectory.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"
#include "tests/platform/ui/InfoPlistScope.h"

using platform::Value;

namespace {

// Counts the SDK's background and foreground posts from its construction on, so a test makes it
// only after bringing the state to its starting point. The callbacks hold `this`, so the object
// must stay where it was made. `observers` is declared last and is therefore destroyed first,
// while the counters still exist.
struct StateCounter {
    std::atomic<int> background{0};
    std::atomic<int> foreground{0};
    GADObserverCollection observers;
    StateCounter() {
        // By the names the SDK's observers know them by.
        observers.addObserverForName("com.zivire.app.background.did", GADApplication::sharedInstance(), nullptr,
                                     [this](const GADNotification&) { ++background; });
        observers.addObserverForName("com.zivire.app.foreground.will", GADApplication::sharedInstance(), nullptr,
                                     [this](const GADNotification&) { ++foreground; });
    }
};

// Replaces the crash count file: no count leaves no file, and `bytes` below 4 leaves one too short
// to hold a count. `bytes` must not exceed 4, the size of the number it is copied from.
void writeCrashCount(const std::optional<uint32_t>& count, size_t bytes = 4) {
    std::string path = *GADCrashReporterCountFilePath();
    std::filesystem::remove(path);
    if (count) {
        // The stream closes at the end of this block, so the bytes are in the file before the
        // reader is told to forget.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&*count), static_cast<std::streamsize>(bytes));
    }
    // The reader keeps a count it has read; without this the next read could return the number of
    // an earlier file.
    GADCrashReporterForgetCountForTesting();
}

}  // namespace

// Takes two scenes to the background one after the other and brings one back. The application
// counts as in the background only when neither scene is in front, and each crossing of that line
// is posted once.
TEST(ApplicationStateEvents, OneBackgroundTransitionPostsOnce) {
    const auto& events = GADApplicationStateEvents::sharedInstance();
    auto first = platform::UIWindowScene::make();
    auto second = platform::UIWindowScene::make();
    first->setActivationState(platform::UISceneActivationState::ForegroundActive);
    second->setActivationState(platform::UISceneActivationState::ForegroundActive);
    ASSERT_FALSE(events->applicationInBackground());
    StateCounter counter;
    events->handleWillEnterForeground();
    EXPECT_EQ(counter.foreground.load(), 0) << "entering the foreground while in front posts nothing";

    second->setActivationState(platform::UISceneActivationState::Background);
    EXPECT_EQ(counter.background.load(), 0) << "another scene is still in front";
    EXPECT_FALSE(events->applicationInBackground());

    first->setActivationState(platform::UISceneActivationState::Background);
    EXPECT_EQ(counter.background.load(), 1) << "scene and application notifications post once";
    EXPECT_TRUE(events->applicationInBackground());

    // One scene in front is enough to bring the application back, although the second is still in
    // the background.
    first->setActivationState(platform::UISceneActivationState::ForegroundActive);
    EXPECT_EQ(counter.foreground.load(), 1);
    EXPECT_FALSE(events->applicationInBackground());
    // The trip leaves its mark in two places, the application's flag and the text entry in the
    // root context; both are read after the return.
    EXPECT_TRUE(GADApplication::sharedInstance()->appSwitched());
    EXPECT_EQ(GADEventContext::rootContext()->userInfo().at("app_switched"), Value("1"));
    // The state events are shared by the whole program, so the scenes are taken away before the
    // next test.
    first->disconnect();
    second->disconnect();
}

TEST(CrashCount, ReadsTheCountFileOnceAndTreatsAShortFileAsUnset) {
    writeCrashCount(std::nullopt);
    EXPECT_EQ(GADCrashReporterPersistedCount(), 0) << "no file reads as 0";
    writeCrashCount(3u);
    EXPECT_EQ(GADCrashReporterPersistedCount(), 3);
    // Only two of the four bytes of the 7 are written, so there is no whole count to read and the
    // reader answers -1, which is distinct from the 0 for a missing file.
    writeCrashCount(7u, 2);
    EXPECT_EQ(GADCrashReporterPersistedCount(), -1);
    writeCrashCount(7u);
    EXPECT_EQ(GADCrashReporterPersistedCount(), 7) << "an unset count is tried again";
    writeCrashCount(9u);
    // Leaves no file behind, so later tests in this process start from a count of 0.
    writeCrashCount(std::nullopt);
}

// Either rule is enough for a reset: the persisted crashes reach the number needed, or the
// launches do. A needed number of 0 turns its rule off, which lets each case try one rule alone.
TEST(PersistentStateReset, CrashAndLaunchRules) {
    struct Case {
        const char* name;
        const char* crashesNeeded;
        // Nothing here means a file too short to read, not a missing one, because a missing file
        // would read as 0.
        std::optional<uint32_t> crashes;
        const char* sessionsNeeded;
        const char* appStarts;
        bool reset;
    };
    // In the third case 5 crashes do not reset because 0 are needed. In the fourth the unset count
    // reads as -1, which is below the 1 needed.
    const Case cases[] = {
        {"two crashes needed, two persisted", "2", 2u, "0", "1", true},
        {"two crashes needed, one persisted", "2", 1u, "0", "1", false},
        {"zero never resets by crashes", "0", 5u, "0", "1", false},
        {"an unset count never qualifies", "1", std::nullopt, "0", "1", false},
        {"three launches needed, three made", "0", 0u, "3", "3", true},
        {"three launches needed, two made", "0", 0u, "3", "2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.crashes) {
            writeCrashCount(*c.crashes);
        } else {
            writeCrashCount(0u, 2);  // too short: the count stays unset
        }
        // Each case gets a settings object of its own, so no entries carry over from the case
        // before. The launch count lives in the shared storage instead and is overwritten each
        // time.
        auto settings = GADSettings::make(std::nullopt);
        settings->addEntriesFromDictionary({{"cld:crashes_needed_before_clearing", Value(c.crashesNeeded)},
                                            {"sessions_without_flags_before_reset", Value(c.sessionsNeeded)}});
        GADSQLStorage::sharedInstance()->setString(c.appStarts, "app_starts_no_flags");
        EXPECT_EQ(GADShouldResetPersistentState(*settings), c.reset);
    }
    writeCrashCount(std::nullopt);
}

// Carries the case name to the child process. It is both the switch that lets the child test run
// and its input; in an ordinary run it is unset and the child test skips.
constexpr const char* kResetCaseVariable = "ADS_TESTS_RESET_CASE";

// Runs only as the process that PersistentStateReset.DecidedWhenTheSettingsStoreIsMade starts:
// an earlier run left a settings row, an adapter setting and the case's crash count on disk.
TEST(PersistentStateResetChild, TheFirstSettingsStore) {
    // In an ordinary run another test may already have made the shared settings store, and then
    // the checks below would say nothing about how the first one is made.
    const char* which = std::getenv(kResetCaseVariable);
    if (!which) GTEST_SKIP() << "runs only as a fresh process";
    const bool crashLoop = std::string(which) == "crash-loop";
    // Written straight to the files: a store's update would be announced on the bus, whose first
    // post makes the shared settings store before the test does.
    const std::filesystem::path directory = *GADSDKSupportDirectoryURL();
    const char* insertFailure = "Couldn't insert key/string. key: %@\nstring: %@\nError: %s";
    for (const auto& [file, table, key, value] : {std::tuple{"Settings", "settings", "jsti", "3"},
                                                  std::tuple{"AdapterSettings", "adapter_settings", "adapter:n", "41"}}) {
        // The database object ends with each round, so neither is still in use here when the
        // shared stores are first asked for below.
        GADKeyValueDatabase database(table, insertFailure);
        // Stops the test if the file cannot be opened: with no row written, the crash-loop checks
        // would pass although nothing had been reset.
        ASSERT_TRUE(database.open((directory / file).string()));
        database.writeValues({{key, value}});
    }
    // Two crashes are needed by default.
    writeCrashCount(crashLoop ? 2u : 1u);

    if (crashLoop) {
        // This first call makes the shared store and so decides the reset. With 2 crashes of the 2
        // needed, the row holding "3" is gone and the default shows, a number and not text.
        EXPECT_EQ(GADSettings::sharedInstance()->objectForKey("jsti"), Value(10)) << "the default, not the kept row";
        // The adapter settings are reset along with the settings, and this key has no default to
        // fall back on.
        EXPECT_EQ(GADAdapterSettings::sharedInstance()->internalStringForKey("adapter:n"), std::nullopt);
    } else {
        // One crash of the two needed keeps both files, so the values come back as the text that
        // was written.
        EXPECT_EQ(GADSettings::sharedInstance()->objectForKey("jsti"), Value("3"));
        EXPECT_EQ(GADAdapterSettings::sharedInstance()->internalStringForKey("adapter:n"), std::optional<std::string>("41"));
    }
}

// The decision falls once in a process, so each case needs a process of its own. Each child
// normally makes its own data root, so the files of the first case do not reach the second.
TEST(PersistentStateReset, DecidedWhenTheSettingsStoreIsMade) {
    for (const char* which : {"crash-loop", "one-crash"}) {
        SCOPED_TRACE(which);
        std::string output;
        // The child's failed checks appear only in its own output, which is therefore printed when
        // the run fails.
        EXPECT_TRUE(adstest::runTestInFreshProcess("PersistentStateResetChild.TheFirstSettingsStore", kResetCaseVariable,
                                                   which, output))
            << output;
    }
}

TEST(Application, TestModeNetworkingGateAndSessionNumber) {
    auto& application = GADApplication::sharedInstance();
    application->setAppLevelTestMode(true);
    // The application-level switch moves the first flag only; the second stays false both times.
    EXPECT_EQ(application->testMode(), (GADTestMode{true, false}));
    application->setAppLevelTestMode(false);
    EXPECT_EQ(application->testMode(), (GADTestMode{false, false}));

    // The session number is twenty decimal digits, and asking again in the same process gives the
    // same one.
    EXPECT_EQ(GADSessionNumber().size(), 20u);
    EXPECT_EQ(GADSessionNumber(), GADSessionNumber());
    EXPECT_EQ(GADSessionNumber().find_first_not_of("0123456789"), std::string::npos);

    EXPECT_EQ(application->version(), std::optional<std::string>("5.0.0"));
    EXPECT_EQ(application->buildNumber(), std::optional<std::string>("1.2.3"));
    EXPECT_EQ(application->mainBundleIdentifier(), std::optional<std::string>("com.sonvale.ads-tests"));
    EXPECT_FALSE(application->publisherlessIntegration());
    EXPECT_TRUE(application->nativeAdValidatorAllowedByPublisher());
    platform::Error error;
    EXPECT_TRUE(GADCanLoadAdWithRequest(std::nullopt, &error));
    EXPECT_NO_THROW(GADValidateApplicationIdentifier(GADApplicationIdentifierFromInfoPlist()));
    EXPECT_THROW(GADValidateApplicationIdentifier(std::string()), GADInvalidInitializationException);

    // An earlier test in this process may have started the application already, and nothing here
    // takes that back. The closed gate can therefore be checked only when the start has not
    // happened yet, while the checks after the call hold either way.
    bool wasStarted = application->publisherInitiatedEarlyActivitiesCalled();
    if (!wasStarted) EXPECT_FALSE(GADEarlyNetworkingAllowed());
    application->runPublisherInitiatedEarlyActivities();
    EXPECT_TRUE(application->publisherInitiatedEarlyActivitiesCalled());
    EXPECT_TRUE(GADEarlyNetworkingAllowed());
    EXPECT_TRUE(application->mainThreadEarlyActivitiesCalled());
}

TEST(Application, TheRootContextNamesTheSDKAndTheApplication) {
    // Called for its effect alone: the application must exist before the root context is read.
    GADApplication::sharedInstance();
    const Value::Dictionary root = GADEventContext::rootContext()->userInfo();
    // A missing entry is compared as an empty Value, so it fails as a mismatch instead of throwing
    // from at().
    EXPECT_EQ(root.count("js") ? root.at("js") : Value(), Value("vira-sdk-i-v12.1.0"));
    EXPECT_EQ(root.count("app_name") ? root.at("app_name") : Value(), Value("com.sonvale.ads-tests"));
}

TEST(Application, TheRootContextFollowsTheExperimentIDsJoinedWithCommas) {
    // From the publisher's start on, each settings update refreshes the entry.
    GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
    const std::shared_ptr<GADSettings>& settings = GADSettings::sharedInstance();
    // Looks the entry up afresh at each poll. operator[] yields an empty Value while there is no
    // entry, so the wait goes on instead of ending in an exception.
    auto eid = [] { return GADEventContext::rootContext()->userInfo()["eid"]; };
    // The setting is a JSON array inside a string; the context gets its elements joined, here
    // 111,222,333.
    settings->addEntriesFromDictionary({{"experiment_ids", Value("[\"111\",\"222\",\"333\"]")}});
    EXPECT_TRUE(adstest::waitUntil([&] { return eid() == Value("111,222,333"); })) << eid().toJSON();
    // A list without IDs must replace the earlier entry, not leave it standing. It also takes this
    // test's IDs away from the tests that follow.
    settings->addEntriesFromDictionary({{"experiment_ids", Value("[]")}});
    EXPECT_TRUE(adstest::waitUntil([&] { return eid() == Value(""); })) << eid().toJSON();
}

// Only its presence counts: the child never looks at the value, which the parent sets to "1".
constexpr const char* kStartChildVariable = "ADS_TESTS_PUBLISHER_START";

// Runs only as the process that the test below starts: nothing has asked for a request yet.
TEST(PublisherStartChild, TheQualitySignalsFollowTheApplicationFromTheStart) {
    if (!std::getenv(kStartChildVariable)) GTEST_SKIP() << "runs only as a fresh process";
    const auto& storage = GADSQLStorage::sharedInstance();
    // A time that was already stored would let the wait below succeed at once, so the test stops
    // here if there is one.
    ASSERT_EQ(storage->stringForKey("stats_last_engagement_device_time"), "");
    // Must come before the post, since a notification reaches only the observers registered by
    // then.
    GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
    // The user leaves the application before its first ad request.
    platform::NotificationCenter::defaultCenter()->post(platform::UIApplicationWillResignActiveNotification);
    // Checks that a time was stored, not which one, because that depends on the clock.
    EXPECT_TRUE(adstest::waitUntil([&] { return !storage->stringForKey("stats_last_engagement_device_time").empty(); }));
}

// Needs a fresh process because other tests in this one may already have started the application
// or asked for a request, and the start alone could then not be credited with the stored time.
TEST(PublisherStart, TheQualitySignalsFollowTheApplicationFromTheStart) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("PublisherStartChild.TheQualitySignalsFollowTheApplicationFromTheStart",
                                               kStartChildVariable, "1", output))
        << output;
}

// A scene's own notification is enough: the application's may come later, or not at all.
TEST(ApplicationStateEvents, SceneNotificationsAloneChangeTheState) {
    const auto& events = GADApplicationStateEvents::sharedInstance();
    auto scene = platform::UIWindowScene::make();
    scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    scene->setActivationState(platform::UISceneActivationState::Background);
    // The rest of the test starts from the background, so the counter is made only after this has
    // been reached.
    ASSERT_TRUE(events->applicationInBackground());
    StateCounter counter;
    auto center = platform::NotificationCenter::defaultCenter();
    // Posted by hand while the scene's own activation state remains Background, so the change that
    // follows can come only from the notification.
    center->post("UISceneWillEnterForegroundNotification", scene.get(), {});
    EXPECT_EQ(counter.foreground.load(), 1);
    EXPECT_FALSE(events->applicationInBackground());
    center->post("UISceneDidEnterBackgroundNotification", scene.get(), {});
    EXPECT_EQ(counter.background.load(), 1);
    EXPECT_TRUE(events->applicationInBackground());

    // Brings the shared state back to the foreground before the scene goes, so that later tests do
    // not start in the background.
    scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    EXPECT_FALSE(events->applicationInBackground());
    scene->disconnect();
}

// Registers blocks for a view in one of two active scenes and checks which changes run them: those
// of the other scene do not, and a resign of the view's own scene runs the block once, even when
// the application resigns with it.
TEST(ActiveStateObservers, EachResignRunsTheBlockOnceForTheViewsScene) {
    auto scene = platform::UIWindowScene::make();
    auto otherScene = platform::UIWindowScene::make();
    scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    otherScene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    auto window = platform::UIWindow::makeWithWindowScene(scene);
    auto view = platform::UIView::make<platform::UIView>();
    window->addSubview(view);

    std::vector<std::string> resigned;
    int becameActive = 0;
    // The returned collection owns the registration, so it has to be kept for as long as the block
    // should run. It is declared after the variables the block refers to and is therefore
    // destroyed before them.
    auto resignObservers = GADAddWillResignActiveObserver(view, [&](const GADNotification& n) { resigned.push_back(n.name); });
    auto activeObservers = GADAddDidBecomeActiveObserver(view, [&](const GADNotification&) { ++becameActive; });

    otherScene->setActivationState(platform::UISceneActivationState::ForegroundInactive);
    EXPECT_TRUE(resigned.empty()) << "another scene resigning is not this view's";

    // With the other scene out of the way, the view's scene is the last active one, so its resign
    // is the application's too. That sends two notifications for one event.
    otherScene->setActivationState(platform::UISceneActivationState::Background);
    scene->setActivationState(platform::UISceneActivationState::ForegroundInactive);
    // Asserted rather than expected, because the next line reads the first element.
    ASSERT_EQ(resigned.size(), 1u) << "scene and application notifications run the block once";
    // Of the two notifications, it is the scene's that reaches the block.
    EXPECT_EQ(resigned[0], "UISceneWillDeactivateNotification");
    scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    // The count is 1 because the activations at the top of the test came before the registration.
    EXPECT_EQ(becameActive, 1);
    scene->setActivationState(platform::UISceneActivationState::ForegroundInactive);
    // Becoming active in between makes the next resign a new event: the block runs once per
    // resign, not once per registration.
    EXPECT_EQ(resigned.size(), 2u);

    resignObservers.reset();
    scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    scene->setActivationState(platform::UISceneActivationState::ForegroundInactive);
    EXPECT_EQ(resigned.size(), 2u) << "releasing the collection ends the registrations";
    scene->disconnect();
    otherScene->disconnect();
}

namespace {

// A view in a window of a scene in the foreground; the scene leaves with it.
struct ShownView {
    std::shared_ptr<platform::UIWindowScene> scene = platform::UIWindowScene::make();
    // Filled in by the constructor and not here, so that the scene is already active when the
    // window is made for it.
    std::shared_ptr<platform::UIWindow> window;
    std::shared_ptr<platform::UIView> view = platform::UIView::make<platform::UIView>();
    ShownView() {
        scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
        window = platform::UIWindow::makeWithWindowScene(scene);
        window->addSubview(view);
    }
    ~ShownView() { scene->disconnect(); }
};

}  // namespace

TEST(ActiveStateObservers, WithMultipleScenesOnlyTheViewsSceneCounts) {
    // Declared first and so destroyed last: the setting stays in place until the observers and the
    // scene are gone.
    platform::testing::InfoPlistScope info(R"({"UIApplicationSceneManifest": {"UIApplicationSupportsMultipleScenes": true}})");
    // With a single scene the application's notification does run the block, as the next test
    // shows, so the checks below mean something only if the setting took effect.
    ASSERT_TRUE(platform::UIApplication::sharedApplication()->supportsMultipleScenes());
    ShownView shown;
    std::vector<std::string> resigned;
    auto observers =
        GADAddWillResignActiveObserver(shown.view, [&](const GADNotification& n) { resigned.push_back(n.name); });
    auto center = platform::NotificationCenter::defaultCenter();
    // Posted directly, with no change of scene, so that a block run here could come only from the
    // application's notification.
    center->post("UIApplicationWillResignActiveNotification", *platform::UIApplication::sharedApplication());
    EXPECT_TRUE(resigned.empty()) << "the application's notification is not observed";
    center->post("UISceneWillDeactivateNotification", *shown.scene);
    EXPECT_EQ(resigned, std::vector<std::string>{"UISceneWillDeactivateNotification"});
}

// Shows the different needs of the two registrations: the scene's notification is matched through
// the view and stops counting once it is freed, while the application's goes on running the block.
TEST(ActiveStateObservers, AFreedViewLeavesTheApplicationsNotification) {
    ShownView shown;
    std::vector<std::string> resigned;
    auto observers =
        GADAddWillResignActiveObserver(shown.view, [&](const GADNotification& n) { resigned.push_back(n.name); });
    // The window holds a reference to the view as well, so dropping the one in `shown` would not
    // free it.
    shown.view->removeFromSuperview();
    std::weak_ptr<platform::UIView> gone = shown.view;
    shown.view.reset();
    // Proves that the registration does not keep the view alive; if it did, the checks below would
    // run with the view still there.
    ASSERT_TRUE(gone.expired());

    auto center = platform::NotificationCenter::defaultCenter();
    center->post("UISceneWillDeactivateNotification", *shown.scene);
    EXPECT_TRUE(resigned.empty()) << "the scene's notification needs the view";
    // The block still runs with the view gone, so a block registered this way must not count on
    // its view. This one touches only the notification and a local list.
    center->post("UIApplicationWillResignActiveNotification", *platform::UIApplication::sharedApplication());
    EXPECT_EQ(resigned, std::vector<std::string>{"UIApplicationWillResignActiveNotification"});
}
