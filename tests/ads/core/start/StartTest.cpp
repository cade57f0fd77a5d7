// The SDK's start: the completion on the main thread with the adapter statuses, the early
// activities run once, the remote configuration refreshed as a publisher start ("is_init"), and
// the memory experiment's limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "AdsTestEnvironment.h"
#include "PageRoadSupport.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "ads/request/preload/GADPreloadCacheItem.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;
using namespace pageroad;

namespace {

void registerAdapter(const std::string& name) {
    platform::ClassRegistry::ClassDescription description;
    description.name = name;
    description.protocols = {"GADMediationAdapter"};
    description.factory = [] { return std::make_shared<platform::Object>(); };
    platform::ClassRegistry::shared().registerClass(std::move(description));
}

}  // namespace

// Statuses as "name: description" lines in failure messages.
void PrintTo(const GADInitializationStatus& status, std::ostream* out) {
    for (const auto& [name, entry] : status.adapterStatusesByClassName) *out << name << ": " << entry.description() << "\n";
}

TEST(MobileAdsStart, CompletesOnTheMainThreadRunsTheEarlyActivitiesOnceAndRefreshesAsAPublisherStart) {
    pointAtDevserver();
    // The early activities refuse this size each time they run: its line counts their runs.
    setSettings({{"gads:memory_global", Value(int64_t{64 * 1024 * 1024 + 1})}});
    adstest::SDKConsole capture;
    auto earlyActivityRuns = [&] {
        const auto entries = capture.entries();
        return std::count_if(entries.begin(), entries.end(), [](const platform::LogEntry& entry) {
            return entry.message == "<Zivire> Refused memory experiment of 67108865 bytes.";
        });
    };
    registerAdapter("StartTestNetworkAdapter");
    // The remote configuration names the adapter for set-up; without a set-up method it is ready at
    // once. A loaded machine may take longer than the default 10 s to fetch the configuration.
    setSettings({{"gads:adapter_init:cld_timeout", Value("60")}});
    control("POST", "/testnetwork/control/mediation",
            R"({"initializer_settings": {"config": {"StartTestNetworkAdapter": {"data": []}}}})");
    const auto& application = GADApplication::sharedInstance();
    ASSERT_FALSE(application->publisherInitiatedEarlyActivitiesCalled());

    std::vector<GADInitializationStatus> statuses;
    std::vector<bool> onMainThread;
    auto start = [&] {
        GADMobileAds::sharedInstance().startWithCompletionHandler([&](const GADInitializationStatus& status) {
            statuses.push_back(status);
            onMainThread.push_back(platform::DispatchQueue::isMainThread());
        });
    };
    std::thread(start).join();
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 1; }));
    EXPECT_TRUE(onMainThread[0]);
    const GADInitializationStatus expected =
        GADInitializationStatus::withClassNames({})
            .statusWithEntry(GADAdapterStatus(GADAdapterInitializationState::Ready, 0, std::nullopt, "GADMobileAds"),
                             "GADMobileAds")
            .statusWithEntry(
                GADAdapterStatus(GADAdapterInitializationState::Ready, 0, std::nullopt, "StartTestNetworkAdapter"),
                "StartTestNetworkAdapter");
    EXPECT_EQ(statuses[0], expected);
    EXPECT_EQ(GADMobileAds::sharedInstance().initializationStatus(), expected);
    EXPECT_TRUE(application->publisherInitiatedEarlyActivitiesCalled());
    EXPECT_TRUE(application->mainThreadEarlyActivitiesCalled());
    EXPECT_EQ(application->memoryExperimentBufferSize(), 0u) << "a size above the limit is refused";
    EXPECT_EQ(earlyActivityRuns(), 1);

    ASSERT_TRUE(waitFor([&] { return !pageCallArguments("etchAppSettings").empty(); }));
    const auto calls = pageCallArguments("etchAppSettings");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(*calls.back().find("is_init"), Value(true));

    // The preload cache can find the full-screen classes by name from the start on.
    for (const char* name : {"GADInterstitialAd", "GADRewardedAd", "GADAppOpenAd"}) {
        EXPECT_TRUE(platform::ClassRegistry::shared().classMethod<GADFullScreenAdLoadMethod>(
            name, "loadWithAdUnitID:request:completionHandler:"))
            << name;
    }

    // A second start is answered with the same statuses; the early activities do not run again.
    start();
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 2; }));
    EXPECT_TRUE(onMainThread[1]);
    EXPECT_EQ(statuses[1], expected);
    // Whatever the second start queued on the main queue before its answer has run by now.
    bool drained = false;
    platform::DispatchQueue::main()->async([&] { drained = true; });
    ASSERT_TRUE(waitFor([&] { return drained; }));
    EXPECT_EQ(earlyActivityRuns(), 1);
}

constexpr const char* kWithoutMediationVariable = "ADS_TESTS_START_WITHOUT_MEDIATION";

// Runs only as the process that MobileAdsStart.WithMediationDisabledOnlyTheSDKIsReady starts: the
// start runs once per process.
TEST(MobileAdsStartChild, WithoutMediation) {
    if (!std::getenv(kWithoutMediationVariable)) GTEST_SKIP() << "runs only as a fresh process";
    pointAtDevserver();
    registerAdapter("StartTestNetworkAdapter");
    GADMobileAds::sharedInstance().disableMediationInitialization();
    std::optional<GADInitializationStatus> status;
    GADMobileAds::sharedInstance().startWithCompletionHandler([&](const GADInitializationStatus& s) { status = s; });
    ASSERT_TRUE(waitFor([&] { return status.has_value(); }));
    const GADInitializationStatus expected = GADInitializationStatus::withClassNames({}).statusWithEntry(
        GADAdapterStatus(GADAdapterInitializationState::Ready, 0, std::nullopt, "GADMobileAds"), "GADMobileAds");
    EXPECT_EQ(*status, expected);
}

TEST(MobileAdsStart, WithMediationDisabledOnlyTheSDKIsReady) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("MobileAdsStartChild.WithoutMediation", kWithoutMediationVariable, "1",
                                               output))
        << output;
}

TEST(MobileAdsVersion, ComparesLexicographicallyWithTheSDKVersion) {
    struct Case {
        int64_t major, minor, patch;
        bool atLeast;
    };
    const Case cases[] = {
        {12, 1, 0, true}, {12, 1, 1, false}, {12, 2, 0, false}, {13, 0, 0, false}, {11, 99, 99, true}, {12, 0, 99, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GADMobileAds::sharedInstance().isSDKVersionAtLeast(c.major, c.minor, c.patch), c.atLeast)
            << c.major << "." << c.minor << "." << c.patch;
    }
    EXPECT_TRUE(GADVersionNumberIsAtLeast(3, 0, 0, 2, 9, 9));
    EXPECT_FALSE(GADVersionNumberIsAtLeast(2, 9, 9, 3, 0, 0));
}

TEST(MobileAdsApplicationID, AcceptsOnlyTheFullPattern) {
    struct Case {
        std::optional<std::string> identifier;
        bool valid;
    };
    const Case cases[] = {
        {"zv-app-pub-1234567890123456~1234567890", true},
        {"zv-app-pub-123456789012345~1234567890", false},
        {"zv-app-pub-12345678901234567~1234567890", false},
        {"zv-app-pub-1234567890123456~123456789", false},
        {"zv-app-pub-1234567890123456~12345678901", false},
        {"zv-app-pub-1234567890123456/1234567890", false},
        {" zv-app-pub-1234567890123456~1234567890", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GADIsValidApplicationID(c.identifier), c.valid) << c.identifier.value_or("(none)");
    }
    EXPECT_EQ(GADMobileAds::sharedInstance().zuvedoRivudiVavAppID(),
              std::optional<std::string>("zv-app-pub-0000000000000000~0000000000"));
}

TEST(MobileAdsVolume, OnlyAChangePostsTheVolumeNotification) {
    int posts = 0;
    GADObserverCollection observers;
    observers.addObserverForName(kGADApplicationVolumeChangedNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification&) { platform::DispatchQueue::main()->async([&] { ++posts; }); });
    auto& ads = GADMobileAds::sharedInstance();
    ads.setApplicationVolume(1.0f);
    EXPECT_EQ(ads.applicationVolume(), 1.0f);
    ads.setApplicationVolume(0.5f);
    EXPECT_EQ(ads.applicationVolume(), 0.5f);
    ads.setApplicationMuted(false);
    ads.setApplicationMuted(true);
    EXPECT_TRUE(ads.applicationMuted());
    EXPECT_TRUE(ads.isApplicationMuted());
    ASSERT_TRUE(waitFor([&] { return posts == 2; }));
    EXPECT_FALSE(waitFor([&] { return posts > 2; }, 0.3));
    ads.setApplicationVolume(1.0f);
    ads.setApplicationMuted(false);
}

TEST(MobileAdsTestMode, AConfiguredTestDeviceIsInTestModeWithItsIdentifier) {
    // MD5 hex digest of the identifier below.
    const std::string hashed = "0cf5102c132d7a39ba6646ce6e8358dd";
    const std::string identifier = "A1B2C3D4-0000-1111-2222-333344445555";
    const auto& application = GADApplication::sharedInstance();
    application->setAppLevelTestMode(false);
    GADMobileAds::sharedInstance().requestConfiguration().setTestDeviceIdentifiers(std::vector<std::string>{hashed});
    EXPECT_EQ(application->testModeWithDeviceIdentifier(identifier), (GADTestMode{true, true}));
    EXPECT_EQ(application->testModeWithDeviceIdentifier("B1B2C3D4-0000-1111-2222-333344445555"), (GADTestMode{false, false}));
    application->setAppLevelTestMode(true);
    EXPECT_EQ(application->testModeWithDeviceIdentifier("B1B2C3D4-0000-1111-2222-333344445555"), (GADTestMode{true, false}));
    application->setAppLevelTestMode(false);
    GADMobileAds::sharedInstance().requestConfiguration().setTestDeviceIdentifiers(std::nullopt);
}
