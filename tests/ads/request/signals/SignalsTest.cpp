// The signal collection engine: registry and per-request sources, the main-queue slices, sources
// without a block, the concurrency limit and the time limit that keeps one stuck source from
// holding every later collection.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "SignalSourcesForTesting.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "platform/core/Clock.h"

namespace {

using namespace adstest;
using platform::Value;

// Settings of one test, put back to the defaults afterwards.
class SignalsTest : public ::testing::Test {
protected:
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
    // Values go in as strings even for numbers, so the tests also cover how the text is parsed.
    // The settings object is shared by the process, which is why TearDown has to reset it.
    static void setSetting(const char* key, const char* value) {
        GADSettings::sharedInstance()->addEntriesFromDictionary({{key, Value(value)}});
    }
};

// The registry holds "d" and "n", and the request brings its own "d". The first collection must
// use the request's source, and the second, through the same GADSignals but without targeting,
// must find the global one still there.
TEST_F(SignalsTest, PerRequestSourceReplacesTheGlobalOneOfItsKeyForThatRequestOnly) {
    // Nothing advances this clock during the test, so both collections start at exactly 1000.0.
    platform::VirtualClock::Scope clock;
    auto signals = GADSignals::make({
        {"d", globalStaticSource({{"device", Value("global")}})},
        {"n", globalStaticSource({{"net", Value(1)}})},
    });
    auto targeting = GADTargeting::make(GADRequest::request(), std::nullopt);
    targeting->setSignalSource("d", globalStaticSource({{"device", Value("request")}}));
    // The collection's own start time replaces a request's source of that key.
    targeting->setSignalSource("time", globalStaticSource({{"start_signals_timestamp", Value(5.0)},
                                                           {"request_time", Value("kept")}}));

    CollectedDictionary withTargeting;
    signals->createSignalDictionaryWithTargeting(targeting, withTargeting.completion());
    ASSERT_TRUE(waitUntil([&] { return withTargeting.done(); }));
    Value::Dictionary dictionary = withTargeting.dictionary();
    EXPECT_EQ(dictionary["device"], Value("request"));
    EXPECT_EQ(dictionary["net"], Value(1));
    EXPECT_EQ(dictionary["is_nonagon"], Value(true));  // the targeting's own "t"
    EXPECT_EQ(dictionary["start_signals_timestamp"], Value(1000.0));
    // The request's source for "time" is replaced as a whole: had the two been merged, its other
    // key would have survived.
    EXPECT_FALSE(dictionary.contains("request_time"));
    EXPECT_FALSE(withTargeting.ranOnMainThread());

    CollectedDictionary withoutTargeting;
    signals->createSignalDictionaryWithTargeting(nullptr, withoutTargeting.completion());
    ASSERT_TRUE(waitUntil([&] { return withoutTargeting.done(); }));
    // Compared as a whole dictionary, so this also shows that without targeting no keys such as
    // "is_nonagon" slip in.
    const Value::Dictionary expected{
        {"device", Value("global")},
        {"net", Value(1)},
        {"start_signals_timestamp", Value(1000.0)},
    };
    EXPECT_EQ(withoutTargeting.dictionary(), expected);
    EXPECT_EQ(withoutTargeting.calls(), 1);
}

// Covers the three choices a block source has: a serial queue of its own, the main queue, and no
// queue at all, which falls back to the main thread.
TEST_F(SignalsTest, SourcesRunOnTheQueueTheyName) {
    auto queue = platform::DispatchQueue::makeSerial("signals-test.source");
    // Atomic because the blocks set the flags on other threads than the one that reads them. The
    // blocks hold them by reference, so the flags are read only after the wait has seen the
    // collection finish.
    std::atomic<bool> onNamedQueue{false};
    std::atomic<bool> onMainQueue{false};
    std::atomic<bool> unqueuedOnMain{false};
    auto signals = GADSignals::make({
        {"q", GADBlockSignalSource::make(queue, [&] {
             onNamedQueue = queue->isCurrent();
             return GADStaticSignal::make({{"q", Value(1)}});
         })},
        {"m", GADBlockSignalSource::make(platform::DispatchQueue::main(), [&] {
             onMainQueue = platform::DispatchQueue::isMainThread();
             return GADStaticSignal::make({{"m", Value(2)}});
         })},
        {"s", GADBlockSignalSource::make(nullptr, [&] {
             unqueuedOnMain = platform::DispatchQueue::isMainThread();
             return GADStaticSignal::make({{"s", Value(3)}});
         })},
    });
    CollectedDictionary collected;
    signals->createSignalDictionaryWithTargeting(nullptr, collected.completion());
    // Two of the blocks need the main thread, which the test itself occupies, so they get their
    // turn only while this wait lets the run loop turn.
    ASSERT_TRUE(waitUntil([&] { return collected.done(); }));
    EXPECT_TRUE(onNamedQueue);
    EXPECT_TRUE(onMainQueue);
    EXPECT_TRUE(unqueuedOnMain);
    Value::Dictionary dictionary = collected.dictionary();
    EXPECT_EQ(dictionary["q"], Value(1));
    EXPECT_EQ(dictionary["m"], Value(2));
    EXPECT_EQ(dictionary["s"], Value(3));
}

// A clock whose time moves only when a source's block says so, so that the slices can be seen
// without the run loop turning inside a block. It starts at the real clock's readings, so that
// nothing read from the real clock just before it was installed looks far ahead of it.
class SteppedClock : public platform::Clock {
public:
    // Both readings add the same stepped seconds to their own start, so wall time and monotonic
    // time move together.
    platform::TimeInterval now() const override { return startWall_ + seconds_.load(); }
    platform::TimeInterval monotonic() const override { return startMonotonic_ + seconds_.load(); }
    // The load and the store are separate operations, so only one thread at a time may step the
    // clock; here the steps come from blocks on the main thread.
    void step(double seconds) { seconds_.store(seconds_.load() + seconds); }

private:
    const platform::TimeInterval startWall_ = platform::RealClock().now();
    const platform::TimeInterval startMonotonic_ = platform::RealClock().monotonic();
    std::atomic<double> seconds_{0};
};

// What the sliced blocks share; held by every block, so that none outlives it.
struct SliceRecord {
    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>();
    std::mutex lock;
    std::vector<std::string> order;
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(entry);
    }
    std::vector<std::string> entries() {
        std::lock_guard<std::mutex> guard(lock);
        return order;
    }
};

// Each block takes 8 ms of stepped time. After "a" the slice has used 8 ms, less than 10, so "b"
// still runs in it; after "b" it has used 16 ms, so the slice ends. The run loop then runs what
// "a" posted, and "c" follows in a new slice.
TEST_F(SignalsTest, MainQueueBlocksRunInSlicesOfTenMilliseconds) {
    auto record = std::make_shared<SliceRecord>();
    // install() hands back the clock it replaces, which is kept so that it can be put back below.
    auto previous = platform::Clock::install(record->clock);
    // A null queue puts the block on the main thread, where the slicing applies. The record is
    // captured by shared pointer, so a block that runs late still finds it.
    auto eightMilliseconds = [record](const std::string& name) {
        return GADBlockSignalSource::make(nullptr, [record, name] {
            record->add(name);
            // Posted during the first block: it runs when the run loop gets control back.
            if (name == "a") platform::DispatchQueue::main()->async([record] { record->add("run loop"); });
            record->clock->step(0.008);
            return GADStaticSignal::make({{name, Value(true)}});
        });
    };
    auto signals = GADSignals::make({{"a", eightMilliseconds("a")}, {"b", eightMilliseconds("b")},
                                     {"c", eightMilliseconds("c")}});
    CollectedDictionary collected;
    signals->createSignalDictionaryWithTargeting(nullptr, collected.completion());
    // The result is stored instead of asserted at once: a failing ASSERT returns from the test,
    // and the stepped clock would stay installed for the tests after it.
    bool done = waitUntil([&] { return collected.done(); });
    platform::Clock::install(previous);
    ASSERT_TRUE(done);
    // The blocks run in the order of their keys. With no slicing "run loop" would come last, and
    // with one block per slice it would come before "b".
    const std::vector<std::string> expected{"a", "b", "run loop", "c"};
    EXPECT_EQ(record->entries(), expected);
    const Value::Dictionary keys = collected.dictionary();
    EXPECT_EQ(keys.count("a") + keys.count("b") + keys.count("c"), 3u);
}

// "broken" says it has a block but leaves it empty, while "silent" declines both operations.
// Neither may add a key or stop "ok" from being collected, and the report must name the key of the
// broken source.
TEST_F(SignalsTest, SourceWithoutBlockIsReportedOnceAndTheRestIsKept) {
    for (MissingBlockKind kind : {MissingBlockKind::Queue, MissingBlockKind::Asynchronous}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Made anew for each kind, so the expected count of 1 applies to one collection.
        ErrorReports reports;
        auto signals = GADSignals::make({
            {"broken", std::make_shared<MissingBlockSource>(kind)},
            {"silent", std::make_shared<SilentSource>()},
            {"ok", globalStaticSource({{"kept", Value("yes")}})},
        });
        CollectedDictionary collected;
        signals->createSignalDictionaryWithTargeting(nullptr, collected.completion());
        ASSERT_TRUE(waitUntil([&] { return collected.done(); }));
        Value::Dictionary dictionary = collected.dictionary();
        // This test runs on the real clock, so the start time can't be predicted and is taken out
        // before the comparison.
        dictionary.erase("start_signals_timestamp");
        const Value::Dictionary expected{{"kept", Value("yes")}};
        EXPECT_EQ(dictionary, expected);
        EXPECT_EQ(reports.count("Signal source didn't provide a block.\nSignal source: broken"), 1u);
    }
}

// Two collections share one source that doesn't answer by itself. The first holds the only slot
// until its limit of 5 s passes, finishes without the stuck key and so lets the second begin.
TEST_F(SignalsTest, StuckSourceCostsOneCollectionItsKeysNotTheLaterCollections) {
    platform::VirtualClock::Scope clock;
    ErrorReports reports;
    auto stuck = std::make_shared<HeldAsynchronousSource>();
    auto signals = GADSignals::make({
        {"stuck", stuck},
        {"ok", globalStaticSource({{"kept", Value("yes")}})},
    });
    CollectedDictionary first;
    CollectedDictionary second;
    signals->createSignalDictionaryWithTargeting(nullptr, first.completion());
    signals->createSignalDictionaryWithTargeting(nullptr, second.completion());
    // Virtual time may advance only after the source has been asked; otherwise the 4.9 s could
    // pass before the limit started to count. A count of exactly 1 also shows that the second
    // collection is still waiting.
    ASSERT_TRUE(waitUntil([&] { return stuck->asked() == 1; }));

    clock->advance(4.9);
    EXPECT_FALSE(first.done());
    EXPECT_FALSE(second.done());  // one collection at a time by default

    clock->advance(0.1);  // 5 s: the first collection gives up on the stuck source
    ASSERT_TRUE(waitUntil([&] { return first.done(); }));
    // The timestamp is the start of the collection, 1000.0, not the 1005.0 at which it gave up.
    const Value::Dictionary expected{{"kept", Value("yes")}, {"start_signals_timestamp", Value(1000.0)}};
    EXPECT_EQ(first.dictionary(), expected);
    EXPECT_EQ(reports.count("Signal source timed out and was skipped.\nKey: stuck\nTimeout: 5.0 seconds."), 1u);

    // The late answer is dropped; the second collection runs and has its own 5 s.
    stuck->answer(0, {{"late", Value(true)}});
    // The source numbers its requests across collections: index 0 was the first collection's, so
    // index 1 belongs to the second.
    ASSERT_TRUE(waitUntil([&] { return stuck->asked() == 2; }));
    stuck->answer(1, {{"stuck_answered", Value(true)}});
    ASSERT_TRUE(waitUntil([&] { return second.done(); }));
    Value::Dictionary secondDictionary = second.dictionary();
    EXPECT_EQ(secondDictionary["stuck_answered"], Value(true));
    EXPECT_EQ(secondDictionary.count("late"), 0u);
    // The late answer must not have called the first completion again, so the count is read only
    // now, after that answer was given.
    EXPECT_EQ(first.calls(), 1);
    EXPECT_EQ(second.calls(), 1);
}

// A limit counts only if it is a finite number above 0 and at most 86400 seconds: "0.5" and
// "86400" are used, while "0", "86401", "nan" and plain text give 5 s.
TEST_F(SignalsTest, TimeLimitComesFromTheSettingAndUnusableValuesKeepTheDefault) {
    struct Case {
        const char* setting;
        double seconds;
    };
    const Case cases[] = {
        {"2", 2},     {"0.5", 0.5}, {"86400", 86400}, {"0", 5},   {"-1", 5},
        {"abc", 5},   {"nan", 5},   {"inf", 5},       {"1e300", 5}, {"86401", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        platform::VirtualClock::Scope clock;
        // Set before the GADSignals is made and the collection begins, so this round can't run
        // with the limit of the previous one.
        setSetting(kGADSignalSourceTimeoutSetting, c.setting);
        auto held = std::make_shared<HeldAsynchronousSource>();
        auto signals = GADSignals::make({{"held", held}});
        CollectedDictionary collected;
        // The held source is never answered here, so only the time limit can finish the
        // collection.
        signals->createSignalDictionaryWithTargeting(nullptr, collected.completion());
        ASSERT_TRUE(waitUntil([&] { return held->asked() == 1; }));
        // Checks both sides of the limit: for "2" the collection is still open at 1.99 s and gives
        // up at 2.00 s; for "abc" the same happens at 4.99 s and 5.00 s.
        clock->advance(c.seconds - 0.01);
        EXPECT_FALSE(collected.done());
        clock->advance(0.01);
        ASSERT_TRUE(waitUntil([&] { return collected.done(); }));
    }
}

// With "1" the second collection asks the source only after the first is answered; with "2" both
// ask at once. "0" doesn't block collections: both run at once there too.
TEST_F(SignalsTest, ConcurrencyLimitIsReadAtCreation) {
    struct Case {
        const char* limit;
        bool secondWaitsForFirst;
    };
    const Case cases[] = {{"1", true}, {"2", false}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        platform::VirtualClock::Scope clock;
        setSetting("number_of_max_concurrent_operation_for_generating_signals", c.limit);
        auto held = std::make_shared<HeldAsynchronousSource>();
        auto signals = GADSignals::make({{"held", held}});
        // Were the limit read again at each collection, this "1" would make the second one wait in
        // the "2" and "0" cases, and the wait for two requests would fail.
        setSetting("number_of_max_concurrent_operation_for_generating_signals", "1");  // read once only
        CollectedDictionary first;
        CollectedDictionary second;
        signals->createSignalDictionaryWithTargeting(nullptr, first.completion());
        signals->createSignalDictionaryWithTargeting(nullptr, second.completion());
        ASSERT_TRUE(waitUntil([&] { return held->asked() >= 1; }));
        if (c.secondWaitsForFirst) {
            // One second stays below the default limit of 5 s, so the first collection keeps its
            // slot and the second has no reason to start.
            clock->advance(1);
            EXPECT_EQ(held->asked(), 1u);
            // An empty dictionary is still an answer: it completes the source and frees the slot.
            held->answer(0, {});
            ASSERT_TRUE(waitUntil([&] { return held->asked() == 2; }));
        } else {
            // Both requests are in before either is answered, which proves that the collections
            // overlap.
            ASSERT_TRUE(waitUntil([&] { return held->asked() == 2; }));
            held->answer(0, {});
        }
        held->answer(1, {});
        // When the two overlap, either may own index 0, so the test waits for both and doesn't
        // rely on their order.
        ASSERT_TRUE(waitUntil([&] { return first.done() && second.done(); }));
    }
}

// Signals are applied in list order. Where two hold a dictionary under the same key, its entries
// are combined; otherwise the later value replaces the earlier one. A null signal in the list is
// skipped.
TEST_F(SignalsTest, SignalsMergeIntoOneJSONSafeDictionary) {
    const std::vector<std::shared_ptr<const GADSignal>> signals{
        GADStaticSignal::make({{"shared", Value::dictionary({{"a", Value(1)}, {"both", Value("first")}})},
                               {"plain", Value("first")}}),
        GADStaticSignal::make({{"shared", Value::dictionary({{"b", Value(2)}, {"both", Value("second")}})},
                               {"plain", Value("second")},
                               {"bytes", Value::data({0x01})}}),
        nullptr,
    };
    Value::Dictionary merged = GADSignals::dictionaryWithSignals(signals);
    // "a" comes from the first signal and "b" from the second; "both" is in each, so the later
    // value wins inside the nested dictionary as well.
    EXPECT_EQ(merged["shared"], Value::dictionary({{"a", Value(1)}, {"b", Value(2)}, {"both", Value("second")}}));
    EXPECT_EQ(merged["plain"], Value("second"));
    EXPECT_TRUE(merged["bytes"].isString());  // data is not JSON: written as its description
}

// Iteration yields the keys in sorted order, so a source added to the registry needs its key at
// the sorted place in this list. "t" and "time" are absent because the targeting and the
// collection bring them.
TEST_F(SignalsTest, RegistryHoldsTheSourcesThisSystemHas) {
    std::vector<std::string> keys;
    for (const auto& [key, source] : GADSignals::sharedInstance()->globalSignalSources()) keys.push_back(key);
    const std::vector<std::string> expected{"adp", "analytics", "bat", "c_form", "d",  "da", "do",
                                            "fwd", "interface_style", "loop", "multi_scene", "n", "np", "up"};
    EXPECT_EQ(keys, expected);
}

// Each global source names its own queue: the user-interface facts the main queue, the rest the
// default global queue; the user preferences answer asynchronously.
TEST_F(SignalsTest, RegistrySourcesNameTheirQueues) {
    enum class Runs { Main, Global, Asynchronously };
    const std::map<std::string, Runs> expected{
        {"analytics", Runs::Main}, {"d", Runs::Global},          {"up", Runs::Asynchronously},
        {"da", Runs::Main},        {"do", Runs::Main},           {"fwd", Runs::Main},
        {"n", Runs::Global},       {"np", Runs::Global},         {"interface_style", Runs::Main},
        {"adp", Runs::Main},       {"multi_scene", Runs::Main},  {"c_form", Runs::Main},
        {"bat", Runs::Main},       {"loop", Runs::Global},
    };
    const auto& sources = GADSignals::sharedInstance()->globalSignalSources();
    // Equal sizes, together with the lookup of each expected key below, prove that the two key
    // sets are the same.
    ASSERT_EQ(sources.size(), expected.size());
    for (const auto& [key, runs] : expected) {
        SCOPED_TRACE(key);
        ASSERT_EQ(sources.count(key), 1u);
        // Declared inside the loop so that each source starts with empty outputs and can't pass on
        // a block left by the one before.
        std::shared_ptr<platform::DispatchQueue> queue;
        GADSignalCreationBlock block;
        GADAsynchronousSignalCreationBlock asynchronousBlock;
        const bool queued = sources.at(key)->getSignalUpdateQueue(queue, block);
        switch (runs) {
            case Runs::Main:
                EXPECT_TRUE(queued);
                // Compares pointers: the source must hand out the shared main queue itself, not
                // just another queue that runs on the main thread.
                EXPECT_EQ(queue, platform::DispatchQueue::main());
                break;
            case Runs::Global:
                EXPECT_TRUE(queued);
                EXPECT_EQ(queue, platform::DispatchQueue::global(platform::QoS::Default));
                break;
            case Runs::Asynchronously:
                // A false return here is what marks the source as asynchronous, so its other
                // operation is asked next.
                EXPECT_FALSE(queued);
                EXPECT_TRUE(sources.at(key)->getAsynchronousSignalCreationBlock(asynchronousBlock));
                // Returning true isn't enough: a source that does so with an empty block is
                // reported as broken and adds no keys.
                EXPECT_TRUE(asynchronousBlock);
                break;
        }
        if (queued) EXPECT_TRUE(block);
    }
}

}  // namespace
