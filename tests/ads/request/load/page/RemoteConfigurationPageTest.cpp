// The remote configuration fetched through the devserver's page: what an accepted answer stores,
// the page's refusals, the announcement after every fetch, the staleness rule and "is_init".

#include <gtest/gtest.h>

#include <atomic>

#include "PageRoadSupport.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"

using platform::Value;
using namespace pageroad;

namespace {

constexpr const char* kTestAppID = "zv-app-pub-0000000000000000~0000000000";

std::optional<platform::Error> fetchOnce() {
    bool done = false;
    std::optional<platform::Error> result;
    GADRemoteConfigurationSource::sharedInstance()->refreshWithCompletionHandler(
        [&](std::optional<platform::Error> error) {
            platform::DispatchQueue::main()->async([&, error] {
                result = error;
                done = true;
            });
        });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return result;
}

void clearStoredConfiguration() {
    const auto& storage = GADSQLStorage::sharedInstance();
    for (const char* key : {"cld_cache_creation", "cld_cache_ttl", "vorov_application_id"}) storage->setString("", key);
}

class RemoteConfigurationPageTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    EXPECT_TRUE(source->didRefreshSinceAppStart());

    // Younger than the stale time: nothing is fetched. The stale fetch below is queued after these
    // two, so the page calls counted after it show whether they fetched.
    source->refresh();
    source->refresh();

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
