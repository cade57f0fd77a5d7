// Adapter set-up at SDK start: one timed operation per adapter the configuration names, the
// statuses with their texts and latencies, and a start that completes whatever adapters do.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "AdsTestEnvironment.h"
#include "MediationTestConfiguration.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/registry/GADMediationServerConfiguration.h"
#include "ads/mediation/setup/GADAdapterInitializer.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"

using platform::Value;

namespace {

using SetUp = std::function<GADMediationAdapterSetUp>;

// Builds an adapter class that conforms to the mediation protocol and puts it in the registry
// shared by the whole process. Nothing takes it out again, so each test uses names of its own, and
// a set-up must not refer to locals of the test that registered it. The version {2, 0, 1} is read
// back as "2.0.1".
void registerAdapter(const std::string& name, SetUp setUp) {
    GADAdapterClassBuilder builder(name);
    builder.conformsTo(kGADMediationAdapterProtocol).adapterVersion({2, 0, 1}).adSDKVersion({9, 8, 7});
    // With a null function the class is registered without any set-up, which is a case of its own:
    // such an adapter is expected to be ready at once.
    if (setUp) builder.setUp(std::move(setUp));
    builder.registerIn(platform::ClassRegistry::shared());
}

// Collects the statuses that starts are answered with. Completions may arrive on another thread
// than the one that polls, so each access takes the lock.
struct Started {
    std::mutex lock;
    std::vector<GADInitializationStatus> completions;
    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return completions.size();
    }
    // Needs at least one completion, since back() on an empty vector is undefined; callers wait on
    // count() first. Returning a copy keeps the result valid after the lock is released.
    GADInitializationStatus last() {
        std::lock_guard<std::mutex> guard(lock);
        return completions.back();
    }
};

// Starts with mediation allowed by the application and appends each answer to the collector. The
// collector is captured by reference, so it has to live until the last completion has run. Several
// starts may share one collector, and count() then tells them apart.
void start(GADAdapterInitializer& initializer, Started& started) {
    initializer.startWithMediationInitializationEnabled(true, [&started](const GADInitializationStatus& status) {
        std::lock_guard<std::mutex> guard(started.lock);
        started.completions.push_back(status);
    });
}

// name → "state|description|latency", latency in whole seconds.
std::map<std::string, std::string> summary(const GADInitializationStatus& status) {
    std::map<std::string, std::string> lines;
    for (const auto& [name, entry] : status.adapterStatusesByClassName) {
        // An absent description is written as "(none)", so it differs from an empty one. The
        // latency is cut to whole seconds, not rounded: a ready adapter after 2.9 seconds would
        // read "1|(none)|2".
        lines[name] = std::to_string(static_cast<int>(entry.state())) + "|" + entry.statusDescription().value_or("(none)") +
                      "|" + std::to_string(static_cast<int>(entry.latency()));
    }
    return lines;
}

}  // namespace

// One start with an adapter of each kind: ready at once, ready after two seconds, failing,
// throwing, without set-up, registered without the protocol, and not registered at all. The start
// must be answered once, with a status for each of them.
TEST(AdapterInitializer, StatusesOfEveryKindOfAdapter) {
    // Time stands still except for advance(), so the latencies can be compared as exact numbers.
    platform::VirtualClock::Scope clock;
    registerAdapter("InitTestReady", [](auto, GADMediationAdapterSetUpCompletionBlock done) { done(std::nullopt); });
    registerAdapter("InitTestSlow", [](auto configuration, GADMediationAdapterSetUpCompletionBlock done) {
        // The configuration below gives this adapter one entry under "data", and that must arrive
        // as one set of credentials.
        EXPECT_EQ(configuration->credentials().size(), 1u);
        // The completion is copied into the delayed block, because the set-up function returns
        // long before the block runs.
        platform::DispatchQueue::global()->after(2, [done] { done(std::nullopt); });
    });
    registerAdapter("InitTestFailing", [](auto, GADMediationAdapterSetUpCompletionBlock done) {
        done(platform::Error::withDescription("network", 3, "Missing app key."));
    });
    // Never calls its completion; the exception alone has to end the operation and become the
    // failure text.
    registerAdapter("InitTestThrowing",
                    [](auto, GADMediationAdapterSetUpCompletionBlock) { throw std::runtime_error("set-up exploded"); });
    registerAdapter("InitTestWithoutSetUp", nullptr);
    // Registered, but without conforming to the adapter protocol. It is expected to get the same
    // text as a class that does not exist.
    GADAdapterClassBuilder("InitTestNotAnAdapter").registerIn(platform::ClassRegistry::shared());

    // The values differ in shape on purpose: an empty list, a list with one entry, no list, and a
    // string where a dictionary belongs. The SDK's own name is listed too, and must still give
    // just one status.
    mediationtest::publishConfiguration(R"({"initializer_settings": {"config": {
        "InitTestReady": {"data": []},
        "InitTestSlow": {"data": [{"format": "banner", "data": {"app_key": "k"}}]},
        "InitTestFailing": {},
        "InitTestThrowing": {},
        "InitTestWithoutSetUp": {},
        "InitTestNotAnAdapter": {},
        "InitTestMissing": "not a dictionary",
        "GADMobileAds": {}
    }}})");
    auto initializer = GADAdapterInitializer::make();
    Started started;
    start(*initializer, started);
    // Eight names are seven adapters and the SDK itself. The clock is moved only after all of them
    // have a status.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return initializer->status().adapterStatusesByClassName.size() == 8; }));
    clock->advance(2);
    // The answer comes once the slowest set-up is done, so two seconds of virtual time are needed
    // before it.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return started.count() == 1; }));

    const std::map<std::string, std::string> expected{
        {"GADMobileAds", "1|(none)|0"},
        {"InitTestReady", "1|(none)|0"},
        {"InitTestSlow", "1|(none)|2"},
        {"InitTestFailing", "0|Adapter failed to initialize. Missing app key.|0"},
        {"InitTestThrowing",
         "0|Adapter failed to initialize. Adapter raised an exception during setup. Adapter: InitTestThrowing, "
         "Exception: set-up exploded|0"},
        {"InitTestWithoutSetUp", "1|(none)|0"},
        {"InitTestNotAnAdapter", "0|No such adapter in the application.|0"},
        {"InitTestMissing", "0|No such adapter in the application.|0"},
    };
    EXPECT_EQ(summary(started.last()), expected);
    // Kept in a local because the reference below points into it; last() returns a temporary that
    // would be gone after the statement.
    const GADInitializationStatus last = started.last();
    const GADAdapterStatus& ready = last.adapterStatusesByClassName.at("InitTestReady");
    EXPECT_EQ(ready.adapterVersion(), "2.0.1");
    EXPECT_EQ(ready.SDKVersion(), "9.8.7");
    // Without a class there is nobody to ask for a version, so it stays empty.
    EXPECT_FALSE(last.adapterStatusesByClassName.at("InitTestMissing").adapterVersion());

    // A second start sets nothing up again and is answered with the current statuses.
    start(*initializer, started);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return started.count() == 2; }));
    // The slow adapter still shows 2 seconds, so the first start's results were kept.
    EXPECT_EQ(summary(started.last()), expected);
}

// Follows a set-up that holds its worker thread: the other adapter becomes ready meanwhile, the
// start is answered when the time-out passes, and a success reported after that still changes the
// status.
TEST(AdapterInitializer, AnAdapterThatBlocksInItsSetUpTimesOutAndHoldsUpNothingElse) {
    platform::VirtualClock::Scope clock;
    // A timed platform wait parks the worker: the virtual clock does not wait for it to finish.
    // Shared with the adapter, which stays registered after the test.
    auto release = std::make_shared<platform::DispatchSemaphore>();
    // Tells the test that the set-up is really running and occupies its worker, which the status
    // alone would not show.
    auto entered = std::make_shared<std::atomic<bool>>(false);
    registerAdapter("InitTestABlocking", [release, entered](auto, GADMediationAdapterSetUpCompletionBlock done) {
        *entered = true;
        // Far longer than the 35 seconds the test lets pass, so the signal is what ends the wait.
        release->wait(1e6);
        done(std::nullopt);
    });
    registerAdapter("InitTestBReady", [](auto, GADMediationAdapterSetUpCompletionBlock done) { done(std::nullopt); });
    mediationtest::publishConfiguration(
        R"({"initializer_settings": {"config": {"InitTestABlocking": {}, "InitTestBReady": {}}}})");

    auto initializer = GADAdapterInitializer::make();
    Started started;
    start(*initializer, started);
    // Both conditions must hold together: the one adapter is inside its set-up and the other is
    // already ready.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] {
        return *entered && initializer->status().adapterStatusesByClassName.at("InitTestBReady").state() ==
                              GADAdapterInitializationState::Ready;
    }));
    // A set-up under way counts as not ready and has the latency 0 until it ends.
    EXPECT_EQ(summary(initializer->status()).at("InitTestABlocking"), "0|Initialization in progress.|0");
    // Exactly the time-out of one set-up operation, which then appears as the latency of the
    // blocked adapter.
    clock->advance(30);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return started.count() == 1; }));
    EXPECT_EQ(summary(started.last()),
              (std::map<std::string, std::string>{
                  {"GADMobileAds", "1|(none)|0"},
                  {"InitTestABlocking",
                   "0|Adapter failed to initialize. Operation timed out. Name: com.zivire.vorov.n.set-up-adapter, "
                   "timeout: 30.0 seconds.|30"},
                  {"InitTestBReady", "1|(none)|0"},
              }));

    // Its late success still counts.
    clock->advance(5);
    release->signal();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] {
        return initializer->status().adapterStatusesByClassName.at("InitTestABlocking").state() ==
               GADAdapterInitializationState::Ready;
    }));
    // Measured from the beginning and not from the time-out, and it replaces the 30 recorded at
    // the failure.
    EXPECT_EQ(initializer->status().adapterStatusesByClassName.at("InitTestABlocking").latency(), 35);
}

// Two ways for a start to end without adapter settings: the wait runs out, or an answer arrives
// that has none. In both the SDK is reported as not ready with a reason, and settings published
// afterwards still bring the adapter and the SDK to ready.
TEST(AdapterInitializer, WithoutAdapterSettingsTheSDKIsNotReadyUntilTheyCome) {
    // The expected text depends on whether the application running the tests has an app ID, so it
    // is worked out here and the test holds in either environment.
    const std::string reason = GADMobileAds::sharedInstance().zuvedoRivudiVavAppID()
                                   ? "Could not retrieve application configuration data."
                                   : "Application is missing a valid GADApplicationIdentifier.";
    registerAdapter("InitTestLateConfigured", [](auto, GADMediationAdapterSetUpCompletionBlock done) { done(std::nullopt); });
    // The function ends the wait for settings in the way the case is about; the latency is the
    // whole seconds of virtual time that pass until then.
    struct Case {
        const char* name;
        std::function<void(platform::VirtualClock&)> withoutSettings;
        int latency;
    };
    const Case cases[] = {
        {"no answer within the time-out", [](platform::VirtualClock& clock) { clock.advance(10); }, 10},
        {"an answer without adapter settings",
         [](platform::VirtualClock&) { mediationtest::publishConfiguration(R"({"initializer_settings": {}})"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A clock for each case, so the ten seconds of the first do not carry over into the
        // second.
        platform::VirtualClock::Scope clock;
        // Replaces what was published last, since the first case ends with adapter settings in
        // place.
        mediationtest::publishConfiguration(R"({"initializer_settings": {}})");
        auto initializer = GADAdapterInitializer::make();
        Started started;
        start(*initializer, started);
        // The fetch waits for the configuration from here.
        ASSERT_TRUE(adstest::waitUntil([] { return platform::DispatchQueue::waitForWorkersIdle(1); }));
        // The start must still be waiting here; an answer now would mean that it gave up before
        // the case took effect.
        EXPECT_EQ(started.count(), 0u);
        c.withoutSettings(clock.clock());
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return started.count() == 1; }));
        const std::string late = std::to_string(c.latency);
        // The SDK's entry is the only one, because no adapter is known by name yet.
        EXPECT_EQ(summary(started.last()), (std::map<std::string, std::string>{{"GADMobileAds", "0|" + reason + "|" + late}}));

        // Settings that come later still set the adapters up and make the SDK ready.
        mediationtest::publishConfiguration(R"({"initializer_settings": {"config": {"InitTestLateConfigured": {}}}})");
        // The SDK and the one adapter. The name may be listed before its set-up has finished, so
        // the workers are awaited as well.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return initializer->status().adapterStatusesByClassName.size() == 2; }));
        ASSERT_TRUE(adstest::waitUntil([] { return platform::DispatchQueue::waitForWorkersIdle(1); }));
        // The SDK keeps the latency of its answer. The adapter has the same one although its
        // set-up finishes at once: in the first case the settings come 10 seconds after the start,
        // and those seconds are counted.
        EXPECT_EQ(summary(initializer->status()), (std::map<std::string, std::string>{
                                                      {"GADMobileAds", "1|(none)|" + late},
                                                      {"InitTestLateConfigured", "1|(none)|" + late},
                                                  }));
    }
}

// Listens to the notifications around the whole set-up and around each adapter, over two starts
// with separate initializers. The second start shows what outlives an initializer: an adapter that
// threw once is not called again, yet is still announced and reported as failed.
TEST(AdapterInitializer, EachSetUpIsAnnouncedWithItsLatencyAndARaisingAdapterIsNotCalledAgain) {
    platform::VirtualClock::Scope clock;
    // Shared with the registered adapter, which outlives this test. It is not reset between the
    // rounds, so it counts both together.
    auto raisingCalls = std::make_shared<std::atomic<int>>(0);
    registerAdapter("InitTestAnnouncedSlow", [](auto, GADMediationAdapterSetUpCompletionBlock done) {
        platform::DispatchQueue::global()->after(2, [done] { done(std::nullopt); });
    });
    registerAdapter("InitTestAnnouncedFailing", [](auto, GADMediationAdapterSetUpCompletionBlock done) {
        done(platform::Error::withDescription("network", 3, "Missing app key."));
    });
    registerAdapter("InitTestAnnouncedRaising", [raisingCalls](auto, GADMediationAdapterSetUpCompletionBlock) {
        ++*raisingCalls;
        throw std::runtime_error("set-up exploded");
    });
    mediationtest::publishConfiguration(R"({"initializer_settings": {"config": {
        "InitTestAnnouncedSlow": {}, "InitTestAnnouncedFailing": {}, "InitTestAnnouncedRaising": {}}}})");

    // "<name> <adapter class of the context, or -> <user info>", in any order.
    std::mutex lock;
    std::vector<std::string> heard;
    GADObserverCollection observers;
    // The expected total is eight: a "will" and a "did" for the SDK, and the same pair for each of
    // three adapters.
    for (const char* name : {kGADSDKSetUpWillNotification, kGADSDKSetUpDidNotification, kGADAdapterSetUpWillNotification,
                             kGADAdapterSetUpDidNotification}) {
        observers.addObserverForName(name, GADObserverCollection::allObjects(), nullptr, [&](const GADNotification& n) {
            auto context = std::dynamic_pointer_cast<GADEventContext>(n.object);
            const Value::Dictionary contextInfo = context ? context->userInfo() : Value::Dictionary{};
            // The SDK's own events carry no adapter class in their context and are written with
            // "-". The iterator points into contextInfo, so that has to be a named local.
            auto adapter = contextInfo.find("ancn");
            Value::Dictionary info = n.userInfo;
            // The time stamp would make each line unique, so it is dropped from the copy before
            // comparing.
            info.erase("timestamp");
            std::lock_guard<std::mutex> guard(lock);
            heard.push_back(n.name + " " + (adapter == contextInfo.end() ? "-" : adapter->second.stringValue()) + " " +
                            Value(info).toJSON());
        });
    }
    auto announced = [&] {
        std::lock_guard<std::mutex> guard(lock);
        // The set-ups run on worker threads and their notifications can interleave. Sorting a copy
        // gives a fixed order without touching the recorded one.
        std::vector<std::string> sorted = heard;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first start" : "a later start in the same process");
        {
            // Without clearing, the second round would see sixteen lines instead of eight.
            std::lock_guard<std::mutex> guard(lock);
            heard.clear();
        }
        auto initializer = GADAdapterInitializer::make();
        Started started;
        start(*initializer, started);
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return initializer->status().adapterStatusesByClassName.size() == 4; }));
        // Once the workers are idle the slow adapter has scheduled its block, so moving the clock
        // by two seconds makes it due.
        ASSERT_TRUE(adstest::waitUntil([] { return platform::DispatchQueue::waitForWorkersIdle(1); }));
        clock->advance(2);
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return started.count() == 1; }));
        // Waits for the notifications separately, since the completion does not prove that the
        // last of them has been heard.
        ASSERT_TRUE(adstest::waitUntil([&] { return announced().size() == 8; }));
        // The first round reports the exception itself, the second that the adapter was left alone
        // because of it.
        const std::string raised =
            round == 0 ? "Adapter raised an exception during setup. Adapter: InitTestAnnouncedRaising, Exception: set-up exploded"
                       : "Adapter previously raised an exception. Not attempting setup. Adapter Name: InitTestAnnouncedRaising";
        // Must be written in sorted order, as it is compared with the sorted copy: "did" before
        // "will", the adapters before the SDK. Latencies here are in milliseconds, so two seconds
        // read 2000, while the statuses count in seconds.
        std::vector<std::string> expected{
            "com.zivire.mediation-adapter.set-up.did InitTestAnnouncedFailing "
            R"({"error":"Missing app key.","latency":0})",
            "com.zivire.mediation-adapter.set-up.did InitTestAnnouncedRaising " + Value(Value::Dictionary{
                {"error", Value(raised)}, {"latency", Value(int64_t{0})}}).toJSON(),
            R"(com.zivire.mediation-adapter.set-up.did InitTestAnnouncedSlow {"latency":2000})",
            "com.zivire.mediation-adapter.set-up.will InitTestAnnouncedFailing {}",
            "com.zivire.mediation-adapter.set-up.will InitTestAnnouncedRaising {}",
            "com.zivire.mediation-adapter.set-up.will InitTestAnnouncedSlow {}",
            R"(com.zivire.ruz-sdk.set-up.did - {"latency":2000})",
            "com.zivire.ruz-sdk.set-up.will - {}",
        };
        EXPECT_EQ(announced(), expected);
        EXPECT_EQ(summary(started.last()).at("InitTestAnnouncedRaising"), "0|Adapter failed to initialize. " + raised + "|0");
        // Still 1 after the second round, which shows that the adapter was not entered again.
        EXPECT_EQ(raisingCalls->load(), 1);
    }
}

// Turns set-up off in the two possible ways, one per case with the other switch left on, so each
// is shown to be enough by itself. The start must still be answered, with the SDK ready and the
// configured adapter neither listed nor contacted.
TEST(AdapterInitializer, DisabledSetUpReportsOnlyTheSDKReady) {
    // Set-up is off when the application turned mediation off, or when the setting does.
    static std::atomic<int> contacted{0};
    registerAdapter("InitTestNeverContacted", [](auto, GADMediationAdapterSetUpCompletionBlock done) {
        ++contacted;
        done(std::nullopt);
    });
    mediationtest::publishConfiguration(R"({"initializer_settings": {"config": {"InitTestNeverContacted": {}}}})");
    struct Case {
        const char* name;
        bool enabledByTheApplication;
        bool enabledBySetting;
    };
    const Case cases[] = {{"turned off by the application", false, true}, {"turned off by the setting", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Applied and flushed before the initializer is made, so the start works with this case's
        // value.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"gads:adapter_init:enabled", Value(c.enabledBySetting)}});
        GADSettings::sharedInstance()->flush();
        auto initializer = GADAdapterInitializer::make();
        std::atomic<bool> done{false};
        std::optional<GADInitializationStatus> status;
        initializer->startWithMediationInitializationEnabled(c.enabledByTheApplication, [&](const GADInitializationStatus& s) {
            // Stored before the flag is set, so the wait below cannot end with the status still
            // empty.
            status = s;
            done = true;
        });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); }));
        // Gives a set-up that was started in spite of the switch time to run, so that the counter
        // would show it.
        ASSERT_TRUE(adstest::waitUntil([] { return platform::DispatchQueue::waitForWorkersIdle(1); }));
        EXPECT_EQ(summary(*status), (std::map<std::string, std::string>{{"GADMobileAds", "1|(none)|0"}}));
        EXPECT_EQ(summary(initializer->status()), (std::map<std::string, std::string>{{"GADMobileAds", "1|(none)|0"}}));
        EXPECT_EQ(contacted.load(), 0);
    }
    // The settings are shared by the process; leaving set-up turned off would change the tests
    // that run later.
    GADSettings::sharedInstance()->resetToDefaults();
    GADSettings::sharedInstance()->flush();
}

// Set in a child process: once the configuration has refreshed, it stays refreshed for the process.
constexpr const char* kRefreshedChildVariable = "SONVALE_ADAPTER_INIT_AFTER_REFRESH";

TEST(AdapterInitializer, AStartAfterARefreshWithoutAdapterSettingsFailsAtOnce) {
    // Skipped in an ordinary run. The variable is set when AStartAfterARefresh runs this test in
    // its own process.
    if (!std::getenv(kRefreshedChildVariable)) GTEST_SKIP() << "runs in a fresh process";
    const std::string reason = GADMobileAds::sharedInstance().zuvedoRivudiVavAppID()
                                   ? "Could not retrieve application configuration data."
                                   : "Application is missing a valid GADApplicationIdentifier.";
    // Published before the refresh, so that what the refresh brings in has no adapter settings.
    mediationtest::publishConfiguration(R"({"initializer_settings": {}})");
    GADRemoteConfigurationSource::sharedInstance()->refresh();
    // The start must come after the refresh is recorded; before that it would wait for settings as
    // in the tests above.
    ASSERT_TRUE(adstest::waitUntil([] { return GADRemoteConfigurationSource::sharedInstance()->didRefreshSinceAppStart(); }));
    platform::VirtualClock::Scope clock;  // stands still: the start must not wait for the time-out
    auto initializer = GADAdapterInitializer::make();
    Started started;
    start(*initializer, started);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return started.count() == 1; }, 20));
    // A latency of 0 on a clock that nobody advances shows that the failure did not come from the
    // time-out.
    EXPECT_EQ(summary(started.last()), (std::map<std::string, std::string>{{"GADMobileAds", "0|" + reason + "|0"}}));
}

// Runs the test above in a child process, so the lasting "refreshed" state does not reach the
// other tests here, which need a start that still waits for its configuration. The child's output
// is printed if it fails.
TEST(AdapterInitializerInFreshProcesses, AStartAfterARefresh) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("AdapterInitializer.AStartAfterARefreshWithoutAdapterSettingsFailsAtOnce",
                                               kRefreshedChildVariable, "1", output))
        << output;
}

namespace {

// Adds the values to the shared settings and flushes them, so they are in place for the next step.
// They stay until overwritten, so the test that uses this sets its switches back at the end.
void applySettings(const Value::Dictionary& values) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(values);
    GADSettings::sharedInstance()->flush();
}

}  // namespace

// Checks when the performance sample is taken: not with the metrics setting off, not before the
// interval of five seconds has passed, and once per initializer however often it is started. The
// sample is observed through its notification.
TEST(AdapterInitializer, FirstStartSamplesPerformanceWhenAskedAndLoggingIsSampledIn) {
    platform::VirtualClock::Scope clock;
    std::mutex lock;
    std::vector<std::shared_ptr<platform::Object>> objects;
    std::vector<Value::Dictionary> userInfos;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.ruz-sdk.set-up.collect-metrics.did", GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& notification) {
                                     std::lock_guard<std::mutex> guard(lock);
                                     objects.push_back(notification.object);
                                     userInfos.push_back(notification.userInfo);
                                 });
    // The number of samples announced so far, over both cases, since the lists are not cleared
    // between them.
    auto posted = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return objects.size();
    };
    // The value lies outside 0 to 1, so that being sampled in does not hang on a random draw. The
    // logger has to update its state afterwards, and the assertion confirms that logging is on.
    applySettings({{"logger_reporting_probability", Value("2")}});
    GADEventLogger::sharedInstance()->updateLoggingState();
    ASSERT_TRUE(GADEventLogger::sharedInstance()->synchronousEnabled());

    struct Case {
        const char* name;
        bool collect;
    };
    // The case without metrics comes first, so the count is still 0 when the second case begins
    // and its single sample brings it to 1.
    for (const Case& c : {Case{"metrics off", false}, Case{"metrics on", true}}) {
        SCOPED_TRACE(c.name);
        applySettings({{"gads:adapter_init:collect_metrics", Value(c.collect)},
                       {"gads:adapter_init:metrics_interval", Value(int64_t(5))}});
        auto initializer = GADAdapterInitializer::make();
        std::atomic<int> completions{0};
        // Set-up disabled: the sample does not depend on it.
        initializer->startWithMediationInitializationEnabled(false, [&](const GADInitializationStatus&) { ++completions; });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return completions.load() == 1; }));
        // The sample starts on the main queue, queued before the start completed.
        while (platform::RunLoop::main().pump()) {
        }
        // Just short of the interval: 4.9 seconds must give nothing, and the further 0.1 completes
        // the five.
        clock->advance(4.9);
        platform::RunLoop::main().pump();
        EXPECT_EQ(posted(), 0u);
        clock->advance(0.1);
        // With metrics off, the full interval passes without a sample and the case ends here.
        if (!c.collect) {
            platform::RunLoop::main().pump();
            EXPECT_EQ(posted(), 0u);
            continue;
        }
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return posted() == 1; }));
        // A second start takes no second sample.
        initializer->startWithMediationInitializationEnabled(false, [&](const GADInitializationStatus&) { ++completions; });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return completions.load() == 2; }));
        // Empties the main queue before the clock moves, so a second sample, had one been asked
        // for, would already be waiting for its time.
        while (platform::RunLoop::main().pump()) {
        }
        // Another whole interval, after which the count must not have grown.
        clock->advance(5);
        platform::RunLoop::main().pump();
        EXPECT_EQ(posted(), 1u);
    }
    ASSERT_EQ(posted(), 1u);
    // The sample belongs to no single ad or request, so it is announced for the root context.
    EXPECT_EQ(objects.front(), GADEventContext::rootContext());
    auto metrics = userInfos.front().find("performance_metrics");
    ASSERT_NE(metrics, userInfos.front().end());
    ASSERT_TRUE(metrics->second.isDictionary());
    // Only the presence of the two entries is checked, not what they contain.
    EXPECT_TRUE(metrics->second.find("df"));
    EXPECT_TRUE(metrics->second.find("im"));

    // Turns logging and metrics off again, as the settings and the logger are shared with the
    // tests that follow.
    applySettings({{"logger_reporting_probability", Value("-1")}, {"gads:adapter_init:collect_metrics", Value(false)}});
    GADEventLogger::sharedInstance()->updateLoggingState();
}

// Covers the text of a status and its equality. The text ends with the state and then the reason
// if there is one, with no blank between the semicolon and the reason.
TEST(AdapterStatus, DescriptionShowsStateAndReasonWithoutABlank) {
    struct Case {
        GADAdapterInitializationState state;
        std::optional<std::string> reason;
        std::string tail;
    };
    // The last row uses 7, a number that is none of the states the test names: the description
    // then leaves the state's text empty and still ends properly.
    const Case cases[] = {
        {GADAdapterInitializationState::NotReady, "No such adapter in the application.",
         "; state = Not Ready;No such adapter in the application.>"},
        {GADAdapterInitializationState::Ready, std::nullopt, "; state = Ready>"},
        {static_cast<GADAdapterInitializationState>(7), std::nullopt, "; state = >"},
    };
    for (const Case& c : cases) {
        GADAdapterStatus status(c.state, 0, c.reason, "InitTestDescription");
        const std::string text = status.description();
        // rfind with position 0 can match only at the very start, so this is a "starts with"
        // check. The digits after "0x" change from run to run and are not compared.
        EXPECT_EQ(text.rfind("<GADAdapterStatus: 0x", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << text;
    }
    // Latency (1 and 5) and adapter name ("A" and "B") do not count for equality.
    EXPECT_TRUE(GADAdapterStatus(GADAdapterInitializationState::Ready, 1, std::nullopt, "A") ==
                GADAdapterStatus(GADAdapterInitializationState::Ready, 5, std::nullopt, "B"));
    // The reason does count: "x" against none makes two otherwise equal statuses differ.
    EXPECT_FALSE(GADAdapterStatus(GADAdapterInitializationState::NotReady, 0, "x", "A") ==
                 GADAdapterStatus(GADAdapterInitializationState::NotReady, 0, std::nullopt, "A"));
}
