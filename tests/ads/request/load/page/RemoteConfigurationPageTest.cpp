// The remote configuration fetched through the devserver's page: what an accepted answer stores,
// the page's refusals, the announcement after every fetch, the staleness rule and "is_init".

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PageRoadSupport.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "platform/core/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

using platform::Value;
using namespace pageroad;

namespace {

constexpr const char* kTestAppID = "zv-app-pub-0000000000000000~0000000000";

std::optional<platform::Error> fetchOnce() {
    // Shared with the completion, which may come after a wait that gave up.
    struct Outcome {
        bool done = false;
        std::optional<platform::Error> error;
    };
    auto outcome = std::make_shared<Outcome>();
    GADRemoteConfigurationSource::sharedInstance()->refreshWithCompletionHandler(
        [outcome](std::optional<platform::Error> error) {
            platform::DispatchQueue::main()->async([outcome, error] {
                outcome->error = error;
                outcome->done = true;
            });
        });
    EXPECT_TRUE(waitFor([&] { return outcome->done; }));
    return outcome->error;
}

void clearStoredConfiguration() {
    const auto& storage = GADSQLStorage::sharedInstance();
    for (const char* key : {"cld_cache_creation", "cld_cache_ttl", "vorov_application_id"}) storage->setString("", key);
}

constexpr const char* kIdentifierCaseVariable = "ADS_TESTS_MALFORMED_APP_ID";

class RemoteConfigurationPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An earlier test's load may have left its fetch running: a running fetch is not
        // repeated, and its page call and answer would land in this test.
        ASSERT_TRUE(waitFor([] { return !GADRemoteConfigurationSource::sharedInstance()->refreshIsInProgress(); }));
        pointAtDevserver();
        clearStoredConfiguration();
    }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

}  // namespace

TEST_F(RemoteConfigurationPageTest, AnAcceptedConfigurationIsStored) {
    EXPECT_FALSE(fetchOnce());
    const auto& storage = GADSQLStorage::sharedInstance();
    EXPECT_EQ(storage->stringForKey("cld_cache_ttl"), "3600");
    EXPECT_EQ(storage->stringForKey("vorov_application_id"), kTestAppID);
    EXPECT_TRUE(GADCLDCacheIsValid());
    EXPECT_EQ(Value(GADCLDCacheDictionaryForKey("common_settings")), Value::dictionary({{"local_common", "1"}}));
    auto stored = GADRemoteConfigurationSource::sharedInstance()->appSettingsJSON();
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["status"], Value(1));

    const auto calls = pageCallArguments("etchAppSettings");
    ASSERT_FALSE(calls.empty());
    const Value& signals = calls.back();
    EXPECT_EQ(*signals.find("app_id"), Value(kTestAppID));
    EXPECT_EQ(*signals.find("js"), Value("vira-sdk-i-v12.1.0"));
    EXPECT_FALSE(signals.find("ad_unit_id"));
    EXPECT_TRUE(signals.find("start_signals_timestamp")->isNumber());

    // With an application identifier the ad unit asked for is not remembered.
    storage->setString("", "last_requested_ad_unit_id");
    GADRemoteConfigurationSource::sharedInstance()->saveLastRequestedAdUnitIDIfNeeded("zv-app-pub-1/not-kept");
    EXPECT_EQ(storage->stringForKey("last_requested_ad_unit_id"), "");
}

TEST_F(RemoteConfigurationPageTest, TheFetchNamesTheApplicationItsExperimentsAndForwardedDefaults) {
    platform::UserDefaults::standard()->setObject("ZV_TestForwarded", Value("yes"));
    setSettings({{"experiment_ids", Value(R"(["11","22"])")},
                 {"gads:fwd_ud", Value(R"(["ZV_TestForwarded"])")},
                 {"fwd_to_cld", Value("1")}});
    EXPECT_FALSE(fetchOnce());
    setSettings({{"fwd_to_cld", Value("0")}});
    EXPECT_FALSE(fetchOnce());
    platform::UserDefaults::standard()->removeObject("ZV_TestForwarded");

    const auto calls = pageCallArguments("etchAppSettings");
    ASSERT_GE(calls.size(), 2u);
    const Value& forwarded = calls[calls.size() - 2];
    EXPECT_EQ(*forwarded.find("pn"), Value("com.sonvale.ads-tests"));
    EXPECT_EQ(*forwarded.find("version"), Value("5.0.0")) << "the normalized short version";
    EXPECT_EQ(*forwarded.find("experiment_ids"), Value("11,22"));
    ASSERT_TRUE(forwarded.find("fwd_info")) << forwarded.toJSON();
    EXPECT_EQ(*forwarded.find("fwd_info"), Value::dictionary({{"ZV_TestForwarded", "yes"}}));
    EXPECT_FALSE(calls.back().find("fwd_info")) << calls.back().toJSON();
}

TEST_F(RemoteConfigurationPageTest, RefusedAnswersTable) {
    struct Case {
        const char* variant;
        int64_t code;
        const char* description;  // nullptr: not checked
    };
    const std::vector<Case> cases = {
        {"error_message", 19, "Error while fetching remote configuration. errorMessage:Application settings are not available."},
        {"unsuccessful", 20, "Remote configuration could not be loaded."},
        {"non_text", 21, "Unexpected type in appSettingsJson key."},
        {"status_2", 21, "Remote configuration JSON had unsuccessful status code. statusCode: 2."},
        {"missing_ttl", 21, "Remote configuration JSON did not contain a cache TTL value."},
        {"unparsable", 3840, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        control("POST", "/adserver/control/app_settings", std::string(R"({"variant": ")") + c.variant + "\"}");
        auto error = fetchOnce();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        if (c.description) EXPECT_EQ(error->localizedDescription(), c.description);
        EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("cld_cache_ttl"), "");
    }
}

TEST_F(RemoteConfigurationPageTest, EveryRefreshIsAnnouncedAndAFreshOneIsNotRepeated) {
    GADObserverCollection observers;
    std::atomic<int> announcements{0};
    std::atomic<bool> withError{false};
    observers.addObserverForName(kGADCLDUpdateDidNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& notification) {
                                     // The error before the count the test waits on: the
                                     // notification may come on another thread.
                                     if (notification.userInfo.count("error")) withError = true;
                                     if (notification.userInfo.count("latency")) ++announcements;
                                 });
    const auto& source = GADRemoteConfigurationSource::sharedInstance();
    control("POST", "/sdkcore/control/reset", "{}");
    source->refreshFromPublisherRequest();
    ASSERT_TRUE(waitFor([&] { return announcements.load() == 1; }));
    EXPECT_FALSE(withError.load());
    // The fetch ends on the lock queue just after its announcement.
    ASSERT_TRUE(waitFor([&] { return !source->refreshIsInProgress(); }));
    EXPECT_TRUE(source->didRefreshSinceAppStart());

    // Younger than the stale time: no fetch starts (the read waits for both refreshes to be
    // handled; a fetch they started could not end before it, as its page call needs this thread).
    source->refresh();
    source->refresh();
    EXPECT_FALSE(source->refreshIsInProgress());

    // A failed fetch is announced with its error.
    control("POST", "/adserver/control/app_settings", R"({"variant": "unsuccessful"})");
    setSettings({{"gads:app_settings_stale_time", Value("0")}});
    source->refresh();
    ASSERT_TRUE(waitFor([&] { return announcements.load() == 2; }));
    EXPECT_TRUE(withError.load());
    const auto later = pageCallArguments("etchAppSettings");
    ASSERT_EQ(later.size(), 2u);
    // The first fetch after a start says so.
    EXPECT_EQ(*later[0].find("is_init"), Value(true));
    EXPECT_FALSE(later[1].find("is_init"));
}

TEST_F(RemoteConfigurationPageTest, AnExpiredCacheRefreshesTheConfiguration) {
    GADObserverCollection observers;
    std::atomic<int> announcements{0};
    observers.addObserverForName(kGADCLDUpdateDidNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification&) { ++announcements; });
    const auto& source = GADRemoteConfigurationSource::sharedInstance();
    ASSERT_TRUE(waitFor([&] { return !source->refreshIsInProgress(); }));
    setSettings({{"gads:app_settings_stale_time", Value("0")}});
    control("POST", "/sdkcore/control/reset", "{}");
    GADPostNotification(kGADCLDCacheExpireDidNotification, GADApplication::sharedInstance());
    ASSERT_TRUE(waitFor([&] { return announcements.load() == 1; }));
    EXPECT_EQ(pageCallArguments("etchAppSettings").size(), 1u);
}

TEST_F(RemoteConfigurationPageTest, AChangedApplicationIdentifierFetchesBesideARunningFetch) {
    ASSERT_FALSE(fetchOnce());
    const auto& source = GADRemoteConfigurationSource::sharedInstance();
    for (const char* function : {"zivire.vira.config.fetchAppSettings", "VIRA_fetchAppSettingsUnwrapped"}) {
        control("POST", "/sdkcore/control/behaviour", std::string(R"({"function": ")") + function + R"(", "mode": "never"})");
    }
    platform::VirtualClock::Scope clock;
    source->refreshFromPublisherRequest();
    ASSERT_TRUE(waitFor([&] { return pageCallArguments("etchAppSettings").size() >= 2; }, 15));
    ASSERT_EQ(pageCallArguments("etchAppSettings").size(), 2u);
    EXPECT_TRUE(source->refreshIsInProgress());
    // The same identifier as the stored configuration's: the running fetch is enough (the read
    // waits for the start to be handled).
    source->refreshFromPublisherRequest();
    EXPECT_TRUE(source->refreshIsInProgress());
    // None stored counts as the same one.
    GADSQLStorage::sharedInstance()->setString("", "vorov_application_id");
    source->refreshFromPublisherRequest();
    EXPECT_TRUE(source->refreshIsInProgress());
    // Another one: the configuration is for another application, so a fetch starts at once.
    GADSQLStorage::sharedInstance()->setString("zv-app-pub-1111111111111111~1111111111", "vorov_application_id");
    source->refreshFromPublisherRequest();
    ASSERT_TRUE(waitFor([&] { return pageCallArguments("etchAppSettings").size() >= 3; }, 15))
        << pageCallArguments("etchAppSettings").size() << " " << source->refreshIsInProgress();
    const auto calls = pageCallArguments("etchAppSettings");
    EXPECT_EQ(*calls[1].find("is_init"), Value(true));
    EXPECT_EQ(*calls[2].find("is_init"), Value(true));

    // Both fetches time out on the virtual clock and end.
    clock->advance(121);
    ASSERT_TRUE(waitFor([&] { return !source->refreshIsInProgress(); }));
    EXPECT_EQ(pageCallArguments("etchAppSettings").size(), 3u);
}

constexpr const char* kStoreOffVariable = "ADS_TESTS_STORE_CLD_OFF";

// Runs only as the process that WithoutStoringTheConfigurationIsCachedButNotKept starts: no
// earlier fetch of the process has kept a configuration.
TEST(RemoteConfigurationChild, StoreOff) {
    if (!std::getenv(kStoreOffVariable)) GTEST_SKIP() << "runs only as a fresh process";
    pointAtDevserver();
    clearStoredConfiguration();
    setSettings({{"store_cld", Value("0")}});
    EXPECT_FALSE(fetchOnce());
    EXPECT_TRUE(GADCLDCacheIsValid());
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("cld_cache_ttl"), "3600");
    EXPECT_FALSE(GADRemoteConfigurationSource::sharedInstance()->appSettingsJSON());
}

TEST(RemoteConfiguration, WithoutStoringTheConfigurationIsCachedButNotKept) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("RemoteConfigurationChild.StoreOff", kStoreOffVariable, "1", output))
        << output;
}

// Runs only as the process that AMalformedApplicationIdentifierCountsAsNone starts: the
// identifier is read once per process.
TEST(RemoteConfigurationChild, AMalformedIdentifierIsNoIdentifier) {
    if (!std::getenv(kIdentifierCaseVariable)) GTEST_SKIP() << "runs only as a fresh process";
    const std::filesystem::path bundle = std::filesystem::path(adstest::dataRoot()).parent_path() / "malformed-id-bundle";
    std::filesystem::create_directories(bundle);
    Value::Dictionary info = adstest::hostValues();
    info["CFBundleIdentifier"] = Value("com.sonvale.ads-tests");
    info["GADApplicationIdentifier"] = Value("zv-app-pub-123~45");
    std::ofstream(bundle / "Info.plist") << Value(info).toJSON();
    platform::Bundle::setMainBundlePath(bundle.string());
    pointAtDevserver();
    clearStoredConfiguration();

    // Without a valid identifier the ad unit asked for is remembered, and the fetch names it.
    GADRemoteConfigurationSource::sharedInstance()->saveLastRequestedAdUnitIDIfNeeded("zv-app-pub-1/remembered");
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("last_requested_ad_unit_id"), "zv-app-pub-1/remembered");
    fetchOnce();
    const auto calls = pageCallArguments("etchAppSettings");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].find("app_id")) << calls[0].toJSON();
    ASSERT_TRUE(calls[0].find("ad_unit_id")) << calls[0].toJSON();
    EXPECT_EQ(*calls[0].find("ad_unit_id"), Value("zv-app-pub-1/remembered"));
}

TEST(RemoteConfiguration, AMalformedApplicationIdentifierCountsAsNone) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("RemoteConfigurationChild.AMalformedIdentifierIsNoIdentifier",
                                               kIdentifierCaseVariable, "1", output))
        << output;
}
