// The cached publisher web-view signal: fills, waiting requests, cache hits and their events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/paw/GADPAWSignalCollector.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

using platform::Value;

namespace {

// A generator the test answers by hand, one pending generation at a time.
struct Generations {
    // Guards started and pending, which the generator writes and the test reads.
    std::mutex lock;
    // Counts generations since the fixture was made. Answering them does not lower it, so tests
    // look at differences.
    int started = 0;
    std::vector<GADPAWSignalCollector::Completion> pending;

    void answer(std::optional<GADGeneratedSignal> signal, std::optional<platform::Error> error) {
        std::vector<GADPAWSignalCollector::Completion> calls;
        {
            std::lock_guard<std::mutex> guard(lock);
            // The completions are moved out under the lock and called after it is released. A
            // completion that starts another generation enters the generator, which takes this
            // same non-recursive lock, so calling it with the lock held would deadlock. Everything
            // pending gets the same answer.
            calls.swap(pending);
        }
        for (auto& call : calls) call(signal, error);
    }
    int count() {
        std::lock_guard<std::mutex> guard(lock);
        return started;
    }
};

// The two lists run in parallel: index i in both belongs to the same event. A test that looks up a
// userInfo by the position of a name must clear both lists or neither.
struct Events {
    std::vector<std::string> names;
    std::vector<Value::Dictionary> userInfos;
};

class SignalCollector : public ::testing::Test {
protected:
    void SetUp() override {
        // The generator holds its own shared reference to the generations, so a call that comes
        // late still finds them alive. It answers nothing itself: it counts the start and parks
        // the completion until the test calls answer.
        GADPAWSignalCollector::setGenerator([generations = generations_](GADPAWSignalCollector::Completion completion) {
            std::lock_guard<std::mutex> guard(generations->lock);
            ++generations->started;
            generations->pending.push_back(std::move(completion));
        });
        for (const char* name : {kGADPAWSignalsCacheAccessNotification, kGADPAWSignalsCacheUpdateNotification}) {
            tokens_.push_back(GADNotificationCenter::sharedInstance()->addObserverForName(
                name, nullptr, nullptr, [events = events_, name](const GADNotification& notification) {
                    events->names.push_back(name);
                    events->userInfos.push_back(notification.userInfo);
                }));
        }
    }
    void TearDown() override {
        // The observers go first, so that the clean-up below records no more events.
        for (auto& token : tokens_) GADNotificationCenter::sharedInstance()->removeEventObserver(token);
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"paw:signal_cache_ttl:success", Value("0")}});
        GADSettings::sharedInstance()->flush();
        // Let a scheduled refill run once and find the cache switched off.
        clock_->advance(3600);
        settle();
        // Some tests end with a refill started but not answered. Failing it here, while this
        // test's generator is still installed, lets the shared collector finish that work before
        // the next test begins.
        generations_->answer(std::nullopt, GADErrorWithCode(1));
        settle();
        GADPAWSignalCollector::setGenerator(nullptr);
        GADSettings::sharedInstance()->resetToDefaults();
        GADSettings::sharedInstance()->flush();
    }
    // Main-queue work queued so far (and what it queues in turn, a few rounds deep) has run.
    static void settle() {
        // The main queue runs its blocks in order, so once the marker has run, all that was queued
        // before it has run too. Each further round covers work queued by the round before. The
        // flag is shared because the block may run after a wait that gave up.
        for (int round = 0; round < 4; ++round) {
            auto reached = std::make_shared<bool>(false);
            platform::DispatchQueue::main()->async([reached] { *reached = true; });
            ASSERT_TRUE(adstest::waitUntil([&] { return *reached; }));
        }
    }
    void waitForGenerations(int count) {
        // This accepts more generations than asked for. A test that needs the exact number
        // compares count() afterwards.
        EXPECT_TRUE(adstest::waitUntil([&] { return generations_->count() >= count; })) << count;
    }
    void waitForEvent(const char* name) {
        // An event recorded earlier also satisfies this wait, so a test that waits for a second
        // event of the same name has to clear the names in between.
        EXPECT_TRUE(adstest::waitUntil([&] {
            return std::find(events_->names.begin(), events_->names.end(), name) != events_->names.end();
        })) << name;
    }
    // A success value of "0" switches the cache off. A failure value of "0" does not mean that
    // failures expire at once: they are then kept for the success time, as the failed-fill tests
    // below show.
    static void setTimeToLive(const char* success, const char* failure = "0") {
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"paw:signal_cache_ttl:success", Value(success)}, {"paw:signal_cache_ttl:fail", Value(failure)}});
        GADSettings::sharedInstance()->flush();
    }
    std::shared_ptr<std::vector<std::string>> collect() {
        // The list is shared with the handler, since the answer may come long after collect has
        // returned. An empty list means not answered yet. A failure is stored as "error " and its
        // description, so one string comparison tells both outcomes apart.
        auto answers = std::make_shared<std::vector<std::string>>();
        collector_->collectPAWSignalsWithCompletionHandler([answers](auto signal, auto error) {
            answers->push_back(signal ? signal->signalString() : "error " + error->localizedDescription());
        });
        return answers;
    }

    // Time moves only when a test advances this clock, so latencies and expiry come out as exact
    // numbers. Being declared first, it is destroyed after the other members.
    platform::VirtualClock::Scope clock_;
    std::shared_ptr<Generations> generations_ = std::make_shared<Generations>();
    std::shared_ptr<Events> events_ = std::make_shared<Events>();
    std::vector<std::shared_ptr<GADObserverToken>> tokens_;
    // One collector serves all the tests of the process, while the generations are new for each
    // test. Counts are therefore compared with one read at the start of the test, not with zero.
    const std::shared_ptr<GADPAWSignalCollector>& collector_ = GADPAWSignalCollector::sharedInstance();
};

// No time to live is set here, so the test relies on the default settings that the previous
// clean-up restored.
TEST_F(SignalCollector, WithTheCacheOffEveryRequestGeneratesAndPostsNothing) {
    settle();
    const int before = generations_->count();
    auto first = collect();
    auto second = collect();
    // There is no wait before this check: with the cache off, each collect call starts its own
    // generation before it returns. The single answer below then completes both.
    EXPECT_EQ(generations_->count(), before + 2);
    generations_->answer(GADGeneratedSignal("fresh", "r"), std::nullopt);
    settle();
    EXPECT_EQ(*first, std::vector<std::string>{"fresh"});
    EXPECT_EQ(*second, std::vector<std::string>{"fresh"});
    EXPECT_TRUE(events_->names.empty());
}

TEST_F(SignalCollector, ASettingsUpdateFillsTheCacheOnlyWhileItIsOn) {
    // The collector's own observer was registered first, so it has run when this one has.
    std::atomic<int> updates{0};
    auto token = GADNotificationCenter::sharedInstance()->addObserverForName(
        kGADSettingsUpdateDidNotification, nullptr, platform::OperationQueue::mainQueue(),
        [&](const GADNotification&) { ++updates; });
    settle();
    const int before = generations_->count();

    setTimeToLive("0", "30");
    // Seeing the update arrive gives the next check its meaning. Without this wait the count could
    // be unchanged just because the collector had not heard of the new settings yet. A failure
    // time alone does not switch the cache on.
    EXPECT_TRUE(adstest::waitUntil([&] { return updates.load() >= 1; }));
    settle();
    EXPECT_EQ(generations_->count(), before) << "the cache is off";

    setTimeToLive("60");
    waitForGenerations(before + 1);
    EXPECT_EQ(generations_->count(), before + 1);
    // The fill is answered so that it is not left pending when the test ends.
    generations_->answer(GADGeneratedSignal("filled", "r"), std::nullopt);
    settle();
    GADNotificationCenter::sharedInstance()->removeEventObserver(token);
}

TEST_F(SignalCollector, WaitingRequestsShareTheFillAndLaterOnesHitTheCache) {
    const int initial = generations_->count();
    setTimeToLive("60");
    waitForGenerations(initial + 1);  // the fill the settings update started
    generations_->answer(GADGeneratedSignal("warm", "r0"), std::nullopt);
    waitForEvent(kGADPAWSignalsCacheUpdateNotification);
    events_->names.clear();
    events_->userInfos.clear();
    // This request is served from the filled cache without a generation. Its event is marked
    // cache_hit, and its latency is 0 because the virtual clock has not moved.
    auto hit = collect();
    settle();
    EXPECT_EQ(*hit, std::vector<std::string>{"warm"});
    ASSERT_EQ(events_->names, std::vector<std::string>{kGADPAWSignalsCacheAccessNotification});
    EXPECT_EQ(events_->userInfos[0].at("description"), Value("cache_hit"));
    EXPECT_EQ(events_->userInfos[0].at("latency"), Value(int64_t{0}));

    // The refill after the time to live serves the old pair until it answers.
    const int before = generations_->count();
    // The fill was stored with 60 seconds to live, so moving the clock by 60 starts the refill. It
    // stays unanswered while the next request is made.
    clock_->advance(60);
    waitForGenerations(before + 1);
    auto during = collect();
    settle();
    EXPECT_EQ(*during, std::vector<std::string>{"warm"});
    // Only the names are cleared, so from here on they no longer line up with the userInfos, which
    // this test does not read again.
    events_->names.clear();
    generations_->answer(GADGeneratedSignal("refilled", "r1"), std::nullopt);
    waitForEvent(kGADPAWSignalsCacheUpdateNotification);
    auto after = collect();
    settle();
    EXPECT_EQ(*after, std::vector<std::string>{"refilled"});
}

TEST_F(SignalCollector, TwoRequestsBeforeTheFirstFillAreAnsweredInOrderWithoutCacheHits) {
    const int before = generations_->count();
    // Switching the cache on starts a fill, and both requests are made before it is answered. They
    // join that fill: the count rises by one, not by three.
    setTimeToLive("30");
    auto order = std::make_shared<std::vector<std::string>>();
    for (const char* name : {"first", "second"}) {
        collector_->collectPAWSignalsWithCompletionHandler([order, name](auto, auto) { order->push_back(name); });
    }
    waitForGenerations(before + 1);
    settle();
    EXPECT_EQ(generations_->count(), before + 1);
    events_->names.clear();
    events_->userInfos.clear();
    generations_->answer(GADGeneratedSignal("filled", "r"), std::nullopt);
    // The checks below follow without a settle, so they rely on both waiting requests having been
    // answered, and their access events posted, by the time this wait returns.
    waitForEvent(kGADPAWSignalsCacheUpdateNotification);
    EXPECT_EQ(*order, (std::vector<std::string>{"first", "second"}));
    size_t accesses = 0;
    for (size_t i = 0; i < events_->names.size(); ++i) {
        if (events_->names[i] != kGADPAWSignalsCacheAccessNotification) continue;
        ++accesses;
        // A waiting request posts an access event like any other, but without the description that
        // marks a hit.
        EXPECT_FALSE(events_->userInfos[i].contains("description"));
    }
    EXPECT_EQ(accesses, 2u);
}

TEST_F(SignalCollector, AFailedFillIsCachedForTheSuccessTimeToLive) {
    const int initial = generations_->count();
    // With a failure time of 0 the failure is kept for the success time of 45 seconds. After 44
    // seconds nothing has started, and one second more starts the next generation.
    setTimeToLive("45", "0");
    waitForGenerations(initial + 1);
    generations_->answer(std::nullopt, GADErrorWithCode(1, "No fill."));
    waitForEvent(kGADPAWSignalsCacheUpdateNotification);
    auto cached = collect();
    settle();
    EXPECT_EQ(*cached, std::vector<std::string>{"error No fill."});
    // Both events carry the error itself, in the form the event log keeps of an error.
    const Value error = Value::fromJSON(R"({"code": 1, "description": "No fill.", "domain": "com.zivire.vorov"})").value();
    for (const char* name : {kGADPAWSignalsCacheUpdateNotification, kGADPAWSignalsCacheAccessNotification}) {
        auto event = std::find(events_->names.begin(), events_->names.end(), name);
        ASSERT_NE(event, events_->names.end()) << name;
        // The position of the name is used to find the userInfo. This works because the test
        // clears neither list.
        const Value::Dictionary& userInfo = events_->userInfos[static_cast<size_t>(event - events_->names.begin())];
        ASSERT_TRUE(userInfo.contains("error")) << name;
        EXPECT_EQ(userInfo.at("error"), error) << name << " " << userInfo.at("error").toJSON();
    }
    const int before = generations_->count();
    clock_->advance(44);
    settle();
    EXPECT_EQ(generations_->count(), before);
    clock_->advance(1);
    waitForGenerations(before + 1);
}

TEST_F(SignalCollector, AFailedFillIsRetriedAfterTheFailureTimeToLiveWhenOneIsSet) {
    const int initial = generations_->count();
    // With a failure time set, the success time plays no part after a failed fill: nothing starts
    // at 9 seconds, the retry comes at 10, and 45 is not waited for.
    setTimeToLive("45", "10");
    waitForGenerations(initial + 1);
    generations_->answer(std::nullopt, GADErrorWithCode(1, "No fill."));
    waitForEvent(kGADPAWSignalsCacheUpdateNotification);
    auto cached = collect();
    settle();
    EXPECT_EQ(*cached, std::vector<std::string>{"error No fill."});
    const int before = generations_->count();
    clock_->advance(9);
    settle();
    EXPECT_EQ(generations_->count(), before);
    clock_->advance(1);
    waitForGenerations(before + 1);
}

}  // namespace
