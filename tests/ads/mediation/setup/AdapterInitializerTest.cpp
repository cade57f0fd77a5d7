// Adapter set-up at SDK start: one timed operation per adapter the configuration names, the
// statuses with their texts and latencies, and a start that completes whatever adapters do.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "AdsTestEnvironment.h"
#include "MediationTestConfiguration.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/registry/GADMediationServerConfiguration.h"
#include "ads/mediation/setup/GADAdapterInitializer.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"

using platform::Value;

namespace {

using SetUp = std::function<GADMediationAdapterSetUp>;

void registerAdapter(const std::string& name, SetUp setUp) {
    GADAdapterClassBuilder builder(name);
    builder.conformsTo(kGADMediationAdapterProtocol).adapterVersion({2, 0, 1}).adSDKVersion({9, 8, 7});
    if (setUp) builder.setUp(std::move(setUp));
    builder.registerIn(platform::ClassRegistry::shared());
}

struct Started {
    std::mutex lock;
    std::vector<GADInitializationStatus> completions;
    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return completions.size();
    }
    GADInitializationStatus last() {
        std::lock_guard<std::mutex> guard(lock);
        return completions.back();
    }
};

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
        lines[name] = std::to_string(static_cast<int>(entry.state())) + "|" + entry.statusDescription().value_or("(none)") +
                      "|" + std::to_string(static_cast<int>(entry.latency()));
    }
    return lines;
}

}  // namespace

TEST(AdapterInitializer, StatusesOfEveryKindOfAdapter) {
    platform::VirtualClock::Scope clock;
    registerAdapter("InitTestReady", [](auto, GADMediationAdapterSetUpCompletionBlock done) { done(std::nullopt); });
    registerAdapter("InitTestSlow", [](auto configuration, GADMediationAdapterSetUpCompletionBlock done) {
        EXPECT_EQ(configuration->credentials().size(), 1u);
        platform::DispatchQueue::global()->after(2, [done] { done(std::nullopt); });
    });
    registerAdapter("InitTestFailing", [](auto, GADMediationAdapterSetUpCompletionBlock done) {
        done(platform::Error::withDescription("network", 3, "Missing app key."));
    });
    registerAdapter("InitTestThrowing",
                    [](auto, GADMediationAdapterSetUpCompletionBlock) { throw std::runtime_error("set-up exploded"); });
    registerAdapter("InitTestWithoutSetUp", nullptr);
    GADAdapterClassBuilder("InitTestNotAnAdapter").registerIn(platform::ClassRegistry::shared());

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
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return initializer->status().adapterStatusesByClassName.size() == 8; }));
    clock->advance(2);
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
    const GADInitializationStatus last = started.last();
    const GADAdapterStatus& ready = last.adapterStatusesByClassName.at("InitTestReady");
    EXPECT_EQ(ready.adapterVersion(), "2.0.1");
    EXPECT_EQ(ready.SDKVersion(), "9.8.7");
    EXPECT_FALSE(last.adapterStatusesByClassName.at("InitTestMissing").adapterVersion());

    // A second start sets nothing up again and is answered with the current statuses.
    start(*initializer, started);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return started.count() == 2; }));
    EXPECT_EQ(summary(started.last()), expected);
}

TEST(AdapterInitializer, AnAdapterThatBlocksInItsSetUpTimesOutAndHoldsUpNothingElse) {
    platform::VirtualClock::Scope clock;
    // A timed platform wait parks the worker: the virtual clock does not wait for it to finish.
    platform::DispatchSemaphore release;
    std::atomic<bool> entered{false};
    registerAdapter("InitTestABlocking", [&](auto, GADMediationAdapterSetUpCompletionBlock done) {
        entered = true;
        release.wait(1e6);
        done(std::nullopt);
    });
    registerAdapter("InitTestBReady", [](auto, GADMediationAdapterSetUpCompletionBlock done) { done(std::nullopt); });
    mediationtest::publishConfiguration(
        R"({"initializer_settings": {"config": {"InitTestABlocking": {}, "InitTestBReady": {}}}})");

    auto initializer = GADAdapterInitializer::make();
    Started started;
    start(*initializer, started);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] {
        return entered && initializer->status().adapterStatusesByClassName.at("InitTestBReady").state() ==
                              GADAdapterInitializationState::Ready;
    }));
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
    release.signal();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] {
        return initializer->status().adapterStatusesByClassName.at("InitTestABlocking").state() ==
               GADAdapterInitializationState::Ready;
    }));
    EXPECT_EQ(initializer->status().adapterStatusesByClassName.at("InitTestABlocking").latency(), 35);
}

TEST(AdapterInitializer, DisabledSetUpReportsOnlyTheSDKReady) {
    auto initializer = GADAdapterInitializer::make();
    std::atomic<bool> done{false};
    std::optional<GADInitializationStatus> status;
    initializer->startWithMediationInitializationEnabled(false, [&](const GADInitializationStatus& s) {
        status = s;
        done = true;
    });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); }));
    EXPECT_EQ(summary(*status), (std::map<std::string, std::string>{{"GADMobileAds", "1|(none)|0"}}));
}

namespace {

void applySettings(const Value::Dictionary& values) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(values);
    GADSettings::sharedInstance()->flush();
}

}  // namespace

TEST(AdapterInitializer, FirstStartSamplesPerformanceWhenAskedAndLoggingIsSampledIn) {
    platform::VirtualClock::Scope clock;
    std::mutex lock;
    std::vector<std::shared_ptr<platform::Object>> objects;
    std::vector<Value::Dictionary> userInfos;
    GADObserverCollection observers;
    observers.addObserverForName(kGADSDKSetUpCollectMetricsDidNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& notification) {
                                     std::lock_guard<std::mutex> guard(lock);
                                     objects.push_back(notification.object);
                                     userInfos.push_back(notification.userInfo);
                                 });
    auto posted = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return objects.size();
    };
    applySettings({{"logger_reporting_probability", Value("2")}});
    GADEventLogger::sharedInstance()->updateLoggingState();
    ASSERT_TRUE(GADEventLogger::sharedInstance()->synchronousEnabled());

    struct Case {
        const char* name;
        bool collect;
    };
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
        clock->advance(4.9);
        platform::RunLoop::main().pump();
        EXPECT_EQ(posted(), 0u);
        clock->advance(0.1);
        if (!c.collect) {
            platform::RunLoop::main().pump();
            EXPECT_EQ(posted(), 0u);
            continue;
        }
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return posted() == 1; }));
        // A second start takes no second sample.
        initializer->startWithMediationInitializationEnabled(false, [&](const GADInitializationStatus&) { ++completions; });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return completions.load() == 2; }));
        while (platform::RunLoop::main().pump()) {
        }
        clock->advance(5);
        platform::RunLoop::main().pump();
        EXPECT_EQ(posted(), 1u);
    }
    ASSERT_EQ(posted(), 1u);
    EXPECT_EQ(objects.front(), GADEventContext::rootContext());
    auto metrics = userInfos.front().find("performance_metrics");
    ASSERT_NE(metrics, userInfos.front().end());
    ASSERT_TRUE(metrics->second.isDictionary());
    EXPECT_TRUE(metrics->second.find("df"));
    EXPECT_TRUE(metrics->second.find("im"));

    applySettings({{"logger_reporting_probability", Value("-1")}, {"gads:adapter_init:collect_metrics", Value(false)}});
    GADEventLogger::sharedInstance()->updateLoggingState();
}

TEST(AdapterStatus, DescriptionShowsStateAndReasonWithoutABlank) {
    struct Case {
        GADAdapterInitializationState state;
        std::optional<std::string> reason;
        std::string tail;
    };
    const Case cases[] = {
        {GADAdapterInitializationState::NotReady, "No such adapter in the application.",
         "; state = Not Ready;No such adapter in the application.>"},
        {GADAdapterInitializationState::Ready, std::nullopt, "; state = Ready>"},
        {static_cast<GADAdapterInitializationState>(7), std::nullopt, "; state = >"},
    };
    for (const Case& c : cases) {
        GADAdapterStatus status(c.state, 0, c.reason, "InitTestDescription");
        const std::string text = status.description();
        EXPECT_EQ(text.rfind("<GADAdapterStatus: 0x", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << text;
    }
    EXPECT_TRUE(GADAdapterStatus(GADAdapterInitializationState::Ready, 1, std::nullopt, "A") ==
                GADAdapterStatus(GADAdapterInitializationState::Ready, 5, std::nullopt, "B"));
    EXPECT_FALSE(GADAdapterStatus(GADAdapterInitializationState::NotReady, 0, "x", "A") ==
                 GADAdapterStatus(GADAdapterInitializationState::NotReady, 0, std::nullopt, "A"));
}
