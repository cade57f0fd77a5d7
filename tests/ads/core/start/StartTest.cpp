// The SDK's start: the completion on the main thread with the adapter statuses, the early
// activities run once, the remote configuration refreshed as a publisher start ("is_init"), and
// the memory experiment's limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "AdsTestEnvironment.h"
#include "PageRoadSupport.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/Log.h"
#include "ads/request/preload/GADPreloadCacheItem.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;
using namespace pageroad;

namespace {

// Drives the SDK's start and the public entries around it, then checks the version, application
// ID, volume and test-mode answers. The start's stages run once per process: the first test uses
// up this process's start, and the cases that need another run a child test in a fresh process,
// switched on by an environment variable. Completions and queued blocks run on the main thread
// while a test waits, so tests record into locals and poll them. This helper registers a class by
// name that declares the adapter protocol but makes plain objects without a set-up method.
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
    // GoogleTest finds this function by argument-dependent lookup, which would miss it inside the
    // unnamed namespace above.
    for (const auto& [name, entry] : status.adapterStatusesByClassName) *out << name << ": " << entry.description() << "\n";
}

TEST(MobileAdsStart, CompletesOnTheMainThreadRunsTheEarlyActivitiesOnceAndRefreshesAsAPublisherStart) {
    pointAtDevserver();
    // The early activities refuse this size each time they run: its line counts their runs.
    setSettings({{"gads:memory_global", Value(int64_t{64 * 1024 * 1024 + 1})}});
    // Capturing has to begin before the start, or the first refusal would go uncounted.
    adstest::SDKConsole capture;
    auto earlyActivityRuns = [&] {
        // A copy of the entries, so that both iterators belong to one container that no longer
        // changes. The size in the message is the one set above: 64 * 1024 * 1024 + 1 = 67108865;
        // the two have to change together.
        const auto entries = capture.entries();
        return std::count_if(entries.begin(), entries.end(), [](const platform::LogEntry& entry) {
            return entry.message == "<Zivire> Refused memory experiment of 67108865 bytes.";
        });
    };
    // Registered before the start, so that the class can be found by the time the configuration
    // names it.
    registerAdapter("StartTestNetworkAdapter");
    // The remote configuration names the adapter for set-up; without a set-up method it is ready at
    // once. A loaded machine may take longer than the default 10 s to fetch the configuration.
    setSettings({{"gads:adapter_init:cld_timeout", Value("60")}});
    control("POST", "/testnetwork/control/mediation",
            R"({"initializer_settings": {"config": {"StartTestNetworkAdapter": {"data": []}}}})");
    const auto& application = GADApplication::sharedInstance();
    // The test needs a process in which nothing has started the SDK yet; otherwise the run count
    // and the waits below would mean nothing.
    ASSERT_FALSE(application->publisherInitiatedEarlyActivitiesCalled());

    // The completion fills both vectors on the main thread while this test waits there, so they
    // need no lock. They are captured by reference and have to outlive the second start too.
    std::vector<GADInitializationStatus> statuses;
    std::vector<bool> onMainThread;
    auto start = [&] {
        GADMobileAds::sharedInstance().startWithCompletionHandler([&](const GADInitializationStatus& status) {
            statuses.push_back(status);
            onMainThread.push_back(platform::DispatchQueue::isMainThread());
        });
    };
    // The first start comes from another thread, so a completion on the main thread shows that the
    // SDK moved it there and did not just call back on the caller's thread.
    std::thread(start).join();
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 1; }));
    EXPECT_TRUE(onMainThread[0]);
    // Built up from an empty status: the SDK has an entry under its own name next to the
    // adapter's, and both are ready.
    const GADInitializationStatus expected =
        GADInitializationStatus::withClassNames({})
            .statusWithEntry(GADAdapterStatus(GADAdapterInitializationState::Ready, 0, std::nullopt, "GADMobileAds"),
                             "GADMobileAds")
            .statusWithEntry(
                GADAdapterStatus(GADAdapterInitializationState::Ready, 0, std::nullopt, "StartTestNetworkAdapter"),
                "StartTestNetworkAdapter");
    EXPECT_EQ(statuses[0], expected);
    // The getter has to agree with what the completion was given.
    EXPECT_EQ(GADMobileAds::sharedInstance().initializationStatus(), expected);
    EXPECT_TRUE(application->publisherInitiatedEarlyActivitiesCalled());
    EXPECT_TRUE(application->mainThreadEarlyActivitiesCalled());
    EXPECT_EQ(application->memoryExperimentBufferSize(), 0u) << "a size above the limit is refused";
    EXPECT_EQ(earlyActivityRuns(), 1);

    ASSERT_TRUE(waitFor([&] { return !pageCallArguments("etchAppSettings").empty(); }));
    const auto calls = pageCallArguments("etchAppSettings");
    // Taking the last call of an empty list would be undefined, so the test stops here in that
    // case.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(*calls.back().find("is_init"), Value(true));

    // The preload cache can find the full-screen classes by name from the start on.
    for (const char* name : {"GADInterstitialAd", "GADRewardedAd", "GADAppOpenAd"}) {
        // Class and method are looked up by text, so a missing registration is no build error and
        // shows only here.
        EXPECT_TRUE(platform::ClassRegistry::shared().classMethod<GADFullScreenAdLoadMethod>(
            name, "loadWithAdUnitID:request:completionHandler:"))
            << name;
    }

    // A second start is answered with the same statuses; the early activities do not run again.
    start();
    // This start was called from the test's own thread, unlike the first, and still has to be
    // answered through the completion.
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 2; }));
    EXPECT_TRUE(onMainThread[1]);
    EXPECT_EQ(statuses[1], expected);
    // Whatever the second start queued on the main queue before its answer has run by now.
    bool drained = false;
    platform::DispatchQueue::main()->async([&] { drained = true; });
    ASSERT_TRUE(waitFor([&] { return drained; }));
    EXPECT_EQ(earlyActivityRuns(), 1);
}

// Only the presence of the variable is tested; its value is not read.
constexpr const char* kWithoutMediationVariable = "ADS_TESTS_START_WITHOUT_MEDIATION";

// Runs only as the process that MobileAdsStart.WithMediationDisabledOnlyTheSDKIsReady starts: the
// start runs once per process.
TEST(MobileAdsStartChild, WithoutMediation) {
    if (!std::getenv(kWithoutMediationVariable)) GTEST_SKIP() << "runs only as a fresh process";
    pointAtDevserver();
    registerAdapter("StartTestNetworkAdapter");
    // Has to come before the start. The adapter is registered all the same, yet the expected
    // status holds only the SDK's own entry.
    GADMobileAds::sharedInstance().disableMediationInitialization();
    // Stays without a value until the completion runs, which is what the wait looks at.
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

constexpr const char* kUsageVariable = "ADS_TESTS_START_USAGE";

// Runs only as the process that MobileAdsStart.PublicEntriesReportTheirUseOnceTheLoggerIsReady
// starts: the crash reporter and the usage buffer live once per process.
TEST(MobileAdsStartChild, PublicEntries) {
    if (!std::getenv(kUsageVariable)) GTEST_SKIP() << "runs only as a fresh process";
    pointAtDevserver();
    // Guards the texts: the observer takes it to add one and the counting below takes it to read,
    // so notifications may arrive on another thread.
    std::mutex lock;
    std::vector<std::string> texts;
    // Declared after the lock and the texts its block refers to, and so destroyed before them.
    GADObserverCollection observers;
    // Observing begins before the first public call, so that no report can go out unseen.
    observers.addObserverForName(kGADPublicAPICallNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     std::lock_guard<std::mutex> guard(lock);
                                     texts.push_back(n.userInfo.at("description").stringValue());
                                 });
    const std::string crashFolder = platform::FileLocations::cachesDirectory() + "/VoRov/crash_reporting";
    // A folder left by an earlier run would satisfy the check below without any crash reporter.
    std::filesystem::remove_all(crashFolder);

    auto& ads = GADMobileAds::sharedInstance();
    bool started = false;
    ads.startWithCompletionHandler([&](const GADInitializationStatus&) { started = true; });
    // The crash reporter exists as soon as the call returns, before the start's main-queue part.
    EXPECT_TRUE(std::filesystem::is_directory(crashFolder));
    // This thread has not waited since the call, so the blocks queued on the main queue have not
    // run yet.
    EXPECT_FALSE(GADApplication::sharedInstance()->publisherInitiatedEarlyActivitiesCalled());
    ASSERT_TRUE(waitFor([&] { return started; }));

    // These calls are made before the logger settings below, so their reports have to be kept
    // until then. The status is asked for here and again at the end, yet its text may go out only
    // once.
    ads.initializationStatus();
    ads.audioVideoManager();
    ads.isSDKVersionAtLeast(12, 1, 0);
    ads.disableMediationInitialization();
    ads.presentAdInspectorFromViewController(nullptr, [](std::optional<platform::Error>) {});
    ads.registerWebView(nullptr);
    ads.disableSDKCrashReporting();
    ads.initializationStatus();

    // Once the event logger takes events, each text goes out once.
    setSettings({{"api_logging_ratio", Value("1")}, {"logger_reporting_probability", Value("1.5")}});
    // One text for each entry used above, written as Objective-C selectors, which differ from the
    // C++ names: isSDKVersionAtLeast reports itself with major:minor:patch:.
    const std::vector<std::string> expected = {
        "-[GADMobileAds startWithCompletionHandler:]",
        "-[GADMobileAds initializationStatus]",
        "-[GADMobileAds audioVideoManager]",
        "-[GADMobileAds isSDKVersionAtLeastMajor:minor:patch:]",
        "-[GADMobileAds disableMediationInitialization]",
        "-[GADMobileAds presentAdInspectorFromViewController:completionHandler:]",
        "-[GADMobileAds registerWebView:]",
        "-[GADMobileAds disableSDKCrashReporting]",
    };
    auto count = [&](const std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        return std::count(texts.begin(), texts.end(), text);
    };
    // First wait until each text has been seen at least once; the exact count is checked after the
    // main queue has been emptied.
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(expected.begin(), expected.end(), [&](const std::string& t) { return count(t) > 0; });
    }));
    // A block queued now runs after those already in the main queue, which gives a repeated report
    // time to show up before the count.
    bool drained = false;
    platform::DispatchQueue::main()->async([&] { drained = true; });
    ASSERT_TRUE(waitFor([&] { return drained; }));
    for (const std::string& text : expected) EXPECT_EQ(count(text), 1) << text;
}

TEST(MobileAdsStart, PublicEntriesReportTheirUseOnceTheLoggerIsReady) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("MobileAdsStartChild.PublicEntries", kUsageVariable, "1", output))
        << output;
}

TEST(MobileAdsVersion, ComparesLexicographicallyWithTheSDKVersion) {
    struct Case {
        int64_t major, minor, patch;
        bool atLeast;
    };
    // The rows fit an SDK version of 12.1.0 and have to move with it. The first part that differs
    // decides: 11.99.99 is lower because 11 < 12, and 12.0.99 because 0 < 1, whatever the patch.
    const Case cases[] = {
        {12, 1, 0, true}, {12, 1, 1, false}, {12, 2, 0, false}, {13, 0, 0, false}, {11, 99, 99, true}, {12, 0, 99, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GADMobileAds::sharedInstance().isSDKVersionAtLeast(c.major, c.minor, c.patch), c.atLeast)
            << c.major << "." << c.minor << "." << c.patch;
    }
    // The first three numbers are the version, the last three the one it is measured against.
    // Comparing each part on its own would wrongly reject 3.0.0 against 2.9.9, since 0 < 9.
    EXPECT_TRUE(GADVersionNumberIsAtLeast(3, 0, 0, 2, 9, 9));
    EXPECT_FALSE(GADVersionNumberIsAtLeast(2, 9, 9, 3, 0, 0));
}

TEST(MobileAdsApplicationID, AcceptsOnlyTheFullPattern) {
    struct Case {
        std::optional<std::string> identifier;
        bool valid;
    };
    // The pattern wants 16 digits, a tilde and 10 digits. The rejected rows are off by one digit
    // on either side, use a slash for the tilde, or begin with a space, so the match has to cover
    // the whole text.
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
    // Counting goes through the main queue, so the number changes only while this thread waits.
    observers.addObserverForName(kGADApplicationVolumeChangedNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification&) { platform::DispatchQueue::main()->async([&] { ++posts; }); });
    auto& ads = GADMobileAds::sharedInstance();
    // Full volume and sound on until the application says otherwise.
    EXPECT_EQ(ads.applicationVolume(), 1.0f);
    EXPECT_FALSE(ads.applicationMuted());
    // Only two of these calls change anything: 1.0 to 0.5, and unmuted to muted. Setting 1.0 at
    // the beginning, 0.5 again, unmuted while unmuted and muted while muted post nothing, which
    // leaves 2 posts.
    ads.setApplicationVolume(1.0f);
    ads.setApplicationVolume(0.5f);
    EXPECT_EQ(ads.applicationVolume(), 0.5f);
    ads.setApplicationVolume(0.5f);
    ads.setApplicationMuted(false);
    ads.setApplicationMuted(true);
    EXPECT_TRUE(ads.applicationMuted());
    EXPECT_TRUE(ads.isApplicationMuted());
    ads.setApplicationMuted(true);
    ASSERT_TRUE(waitFor([&] { return posts == 2; }));
    // Goes on watching for a short while, since a needless third post could arrive after the
    // second.
    EXPECT_FALSE(waitFor([&] { return posts > 2; }, 0.3));
    ads.setApplicationVolume(1.0f);
    ads.setApplicationMuted(false);
}

TEST(MobileAdsTestMode, AConfiguredTestDeviceIsInTestModeWithItsIdentifier) {
    // MD5 hex digest of the identifier below.
    const std::string hashed = "0cf5102c132d7a39ba6646ce6e8358dd";
    // The configuration holds the hash while the call below takes the plain identifier, so the
    // lookup has to hash before it compares.
    const std::string identifier = "A1B2C3D4-0000-1111-2222-333344445555";
    const auto& application = GADApplication::sharedInstance();
    application->setAppLevelTestMode(false);
    GADMobileAds::sharedInstance().requestConfiguration().setTestDeviceIdentifiers(std::vector<std::string>{hashed});
    // The first flag says whether test mode is on, the second whether this device's identifier is
    // the reason.
    EXPECT_EQ(application->testModeWithDeviceIdentifier(identifier), (GADTestMode{true, true}));
    EXPECT_EQ(application->testModeWithDeviceIdentifier("B1B2C3D4-0000-1111-2222-333344445555"), (GADTestMode{false, false}));
    application->setAppLevelTestMode(true);
    // With the application-level mode on, a device that is not in the list is in test mode too,
    // but its second flag stays false.
    EXPECT_EQ(application->testModeWithDeviceIdentifier("B1B2C3D4-0000-1111-2222-333344445555"), (GADTestMode{true, false}));
    application->setAppLevelTestMode(false);
    GADMobileAds::sharedInstance().requestConfiguration().setTestDeviceIdentifiers(std::nullopt);
}
