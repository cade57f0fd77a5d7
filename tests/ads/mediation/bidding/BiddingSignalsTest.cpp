// Bidding signals: each adapter's "rtb" entry under every way an adapter can answer, and the
// server request's choice of adapters and failing sources from the configuration.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "AdsTestEnvironment.h"
#include "MediationTestConfiguration.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/mediation/bidding/GADFailingRTBAdapterSignalSource.h"
#include "ads/mediation/bidding/GADRTBAdapterSignalSource.h"
#include "ads/mediation/protocols/GADRTBAdapter.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "ads/mediation/registry/GADRTBAdapterManager.h"
#include "ads/mediation/registry/GADRTBRequestParameters.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADAdapterVersionSignalSource.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"

using platform::Value;

namespace {

// Used as a template argument, so each value yields a distinct bidder class that can be registered
// under its own name and needs no state to know how to answer.
enum class Answer { Signals, Error, Never, Late, Twice, OtherThread, Throws };

// Shared by the ScriptedBidder instantiations, so it totals their calls across the process; a test
// that waits for an exact number sets it back to 0 first.
std::atomic<int> gCalls{0};
// Set once the answer has been handed over from the extra thread, which lets a test hold the clock
// still until then.
std::atomic<bool> gThreadAnswered{false};

// A bidder whose behaviour is fixed at compile time by kAnswer. The registry creates adapters by
// name, so a test cannot hand one a script at run time; choosing the class name chooses the script
// instead.
template <Answer kAnswer>
class ScriptedBidder : public platform::Object, public GADRTBAdapter {
public:
    // Calls the handler zero, one or two times, in place or later, depending on kAnswer. The
    // delayed and threaded cases copy the handler, because they use it after this method has
    // returned.
    void collectSignalsForRequestParameters(std::shared_ptr<const GADRTBRequestParameters> parameters,
                                            GADRTBSignalCompletionHandler done) override {
        // Counted before the switch, so the bidders that stay silent or throw are counted as well.
        ++gCalls;
        // One credential is expected on each call, whether or not the published configuration
        // carries data for the class.
        EXPECT_EQ(parameters->configuration()->credentials().size(), 1u);
        switch (kAnswer) {
            case Answer::Signals: done(std::string("sig-1"), std::nullopt); break;
            case Answer::Error: done(std::nullopt, platform::Error::withDescription("network.bids", 7, "No token.")); break;
            case Answer::Never: break;
            case Answer::Late:
                // Due at 2 s, past the 1 s limit shown in the expected timeout text. A test
                // therefore advances the clock once to reach the time-out and once more to release
                // this answer.
                platform::DispatchQueue::global()->after(2, [done] { done(std::string("too late"), std::nullopt); });
                break;
            case Answer::Twice:
                done(std::string("first"), std::nullopt);
                // The second answer must be ignored: the expected entry for this bidder holds
                // "first".
                done(std::string("second"), std::nullopt);
                break;
            case Answer::OtherThread:
                // Detached because nothing here can join it; the flag below is how the test learns
                // that it has answered.
                std::thread([done] {
                    done(std::string("from-thread"), std::nullopt);
                    // Must follow the handler call. Set earlier, it could let the test advance the
                    // clock before the answer is in, and the entry could then show a latency of
                    // 1000 or a time-out.
                    gThreadAnswered = true;
                }).detach();
                break;
            // The text reappears in the expected entry, after "Exception: ", so changing it here
            // means changing it there.
            case Answer::Throws: throw std::runtime_error("token store broke");
        }
    }
};

// A mediation adapter that lacks the bidding protocol. It stands for a class that can be
// instantiated but cannot be asked for signals.
class PlainAdapter : public platform::Object, public GADMediationAdapter {};

// Throws from every signal collection, counting the calls.
std::atomic<int> gThrowingCalls{0};
// Kept apart from the scripted throwing bidder, with its own name and counter. Exceptions are
// remembered by class name, so a throw in another test does not shut this one out of its first
// request.
class ThrowingBidder : public platform::Object, public GADRTBAdapter {
public:
    void collectSignalsForRequestParameters(std::shared_ptr<const GADRTBRequestParameters>,
                                            GADRTBSignalCompletionHandler) override {
        ++gThrowingCalls;
        throw std::runtime_error("signal store broke");
    }
};

// Registers T in the shared class registry under `name`, which is the name a configuration or
// GADCreateAdapterInstance must use. `protocol` has to match what T implements. The two versions
// come back in the entries as "1.0.0" and "3.2.1".
template <typename T>
void registerAdapter(const std::string& name, const char* protocol) {
    GADAdapterClassBuilder::forType<T>(name)
        .conformsTo(protocol)
        .adapterVersion({1, 0, 0})
        .adSDKVersion({3, 2, 1})
        .registerIn(platform::ClassRegistry::shared());
}

// Can be called from each test that needs the classes, in whatever order the tests run: the
// initialiser of the local static runs once per process, so the names are registered a single
// time.
void registerAdapters() {
    static const bool registered = [] {
        registerAdapter<ScriptedBidder<Answer::Signals>>("BidTestSignals", kGADRTBAdapterProtocol);
        registerAdapter<ScriptedBidder<Answer::Error>>("BidTestError", kGADRTBAdapterProtocol);
        registerAdapter<ScriptedBidder<Answer::Never>>("BidTestNever", kGADRTBAdapterProtocol);
        registerAdapter<ScriptedBidder<Answer::Late>>("BidTestLate", kGADRTBAdapterProtocol);
        registerAdapter<ScriptedBidder<Answer::Twice>>("BidTestTwice", kGADRTBAdapterProtocol);
        registerAdapter<ScriptedBidder<Answer::OtherThread>>("BidTestOtherThread", kGADRTBAdapterProtocol);
        registerAdapter<ScriptedBidder<Answer::Throws>>("BidTestThrows", kGADRTBAdapterProtocol);
        // One class under two names, so that a single configuration can ask the first for signals,
        // which fails, and leave the second unasked, which gives an entry with versions alone.
        registerAdapter<PlainAdapter>("BidTestNotBidder", kGADMediationAdapterProtocol);
        registerAdapter<PlainAdapter>("BidTestNotBidderQuiet", kGADMediationAdapterProtocol);
        registerAdapter<ThrowingBidder>("BidTestThrowsInRequest", kGADRTBAdapterProtocol);
        return true;
    }();
    (void)registered;
}

// Returns a new targeting on each call. Requests attach their signal sources to the targeting, so
// reusing one would mix the sources of two requests.
std::shared_ptr<GADTargeting> bannerTargeting() {
    auto targeting = GADTargeting::make(nullptr, std::string("/1/radio/banner"));
    // The format matters: a source whose targeting has the type "app_open" instead produces no
    // signal.
    targeting->setAdTypes(std::vector<std::string>{"banner"});
    return targeting;
}

// Starts the source's signal and reports, through `signal`, what it produced (set once).
struct Collected {
    // Written after `signal`, possibly on another thread. A reader that sees true can therefore
    // read `signal`, and must not touch it before.
    std::atomic<bool> done{false};
    // Stays null when the source finishes without a signal, so `done` is what tells finished from
    // pending.
    std::shared_ptr<const GADSignal> signal;
};

// Handles both kinds of source: one that reports through a callback, and one that gives a queue
// and a block to run on it. With neither, `done` stays false and a wait on it times out. The
// closures share ownership of `out`, so an answer that comes after the test has ended still has
// somewhere to go.
void collect(const std::shared_ptr<GADSignalSource>& source, const std::shared_ptr<Collected>& out) {
    GADAsynchronousSignalCreationBlock asynchronous;
    std::shared_ptr<platform::DispatchQueue> queue;
    GADSignalCreationBlock create;
    if (source->getAsynchronousSignalCreationBlock(asynchronous)) {
        asynchronous([out](std::shared_ptr<const GADSignal> signal) {
            // Stored before `done` is raised; the other order would let the waiting test read a
            // half-written pointer.
            out->signal = std::move(signal);
            out->done = true;
        });
    } else if (source->getSignalUpdateQueue(queue, create)) {
        queue->async([out, create] {
            out->signal = create();
            out->done = true;
        });
    }
}

// Merges the collected signals into one dictionary and returns its "rtb" array sorted by name.
// Call it after allDone, since it reads each `signal` without checking `done`.
Value rtbOf(const std::vector<std::shared_ptr<Collected>>& collected) {
    Value::Dictionary signals;
    for (const auto& c : collected) {
        if (c->signal) c->signal->addSignalEntriesToMutableDictionary(signals);
    }
    // With no "rtb" key the result is an empty array, so a comparison fails with readable output
    // rather than `at` throwing.
    Value::Array entries = signals.count("rtb") ? *signals.at("rtb").asArray() : Value::Array{};
    // An entry without a name sorts first, so that the comparison shows it.
    auto nameOf = [](const Value& entry) {
        const Value* name = entry.find("name");
        return name ? name->stringValue() : std::string();
    };
    // Sorting makes the result independent of the order in which sources were collected. Expected
    // arrays must be listed in the same ascending order, with "BidTestNotBidder" before
    // "BidTestNotBidderQuiet".
    std::sort(entries.begin(), entries.end(), [&](const Value& a, const Value& b) { return nameOf(a) < nameOf(b); });
    return Value(entries);
}

// Polled as a run loop condition. It is true for an empty list, so a test that might have
// collected nothing has to check the size itself.
bool allDone(const std::vector<std::shared_ptr<Collected>>& collected) {
    return std::all_of(collected.begin(), collected.end(), [](const auto& c) { return c->done.load(); });
}

// The bidding registry lives for the process and keeps the last configuration published: each
// test starts from one that gives the test classes no credentials.
class RTBAdapterSignalSource : public ::testing::Test {
protected:
    void SetUp() override {
        registerAdapters();
        // Publish first, flush second: the tests here that publish a configuration keep this order
        // before they use the registry.
        mediationtest::publishConfiguration(R"({"adapter_settings": [], "ad_unit_id_settings": [], "signal_adapters": []})");
        GADRTBAdapterManager::sharedInstance().flush();
    }
};

}  // namespace

TEST_F(RTBAdapterSignalSource, EntryForEveryWayAnAdapterAnswers) {
    // Time moves when the test advances it, which is what lets the expected latencies be exact: 0
    // or 1000, with nothing in between.
    platform::VirtualClock::Scope clock;
    gCalls = 0;
    gThreadAnswered = false;
    auto targeting = bannerTargeting();
    std::vector<std::shared_ptr<Collected>> collected;
    std::vector<std::shared_ptr<GADSignalSource>> sources;  // the request's targeting keeps them
    // A failed assertion in this lambda ends just the one call. The remaining names are still
    // started, and the wait for seven calls below then reports the shortfall.
    auto start = [&](const std::string& name, bool collectSignals) {
        auto adapter = GADCreateAdapterInstance<GADMediationAdapter>(name);
        ASSERT_TRUE(adapter) << name;
        collected.push_back(std::make_shared<Collected>());
        sources.push_back(GADRTBAdapterSignalSource::make(adapter, name, targeting, collectSignals));
        collect(sources.back(), collected.back());
    };
    for (const char* name : {"BidTestSignals", "BidTestError", "BidTestNever", "BidTestLate", "BidTestTwice",
                             "BidTestOtherThread", "BidTestThrows"}) {
        start(name, true);
    }
    start("BidTestNotBidderQuiet", false);
    // All seven bidders must have been called, and the thread must have answered, before the clock
    // moves. A bidder first called after the advance would start its limit at 1 s and still be
    // pending. The quiet adapter is not asked, so it adds nothing to the seven.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return gCalls == 7 && gThreadAnswered; })) << gCalls;
    // Reaches the 1 s limit, which ends the silent and the late bidder with code 17 and latency
    // 1000; the late answer is still 1 s away.
    clock->advance(1);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return allDone(collected); }));
    clock->advance(1);  // the late answer arrives and changes nothing

    // The bidder's own error keeps its domain and code, while a time-out or an exception gets the
    // SDK's internal domain. The adapter that was not asked has no latency, signals or error.
    auto expected = Value::fromJSON(R"([
      {"name": "BidTestError", "adapter_version": "1.0.0", "sdk_version": "3.2.1", "latency": 0,
       "signal_error_domain": "network.bids", "signal_error_code": 7,
       "signal_error": "Error Domain=network.bids Code=7 \"No token.\""},
      {"name": "BidTestLate", "adapter_version": "1.0.0", "sdk_version": "3.2.1", "latency": 1000,
       "signal_error_domain": "com.zivire.vorov.internal", "signal_error_code": 17,
       "signal_error": "Error Domain=com.zivire.vorov.internal Code=17 \"Operation timed out. Name: com.zivire.vorov.n.generate-signals-from-adapter, timeout: 1.0 seconds.\""},
      {"name": "BidTestNever", "adapter_version": "1.0.0", "sdk_version": "3.2.1", "latency": 1000,
       "signal_error_domain": "com.zivire.vorov.internal", "signal_error_code": 17,
       "signal_error": "Error Domain=com.zivire.vorov.internal Code=17 \"Operation timed out. Name: com.zivire.vorov.n.generate-signals-from-adapter, timeout: 1.0 seconds.\""},
      {"name": "BidTestNotBidderQuiet", "adapter_version": "1.0.0", "sdk_version": "3.2.1"},
      {"name": "BidTestOtherThread", "adapter_version": "1.0.0", "sdk_version": "3.2.1", "latency": 0, "signals": "from-thread"},
      {"name": "BidTestSignals", "adapter_version": "1.0.0", "sdk_version": "3.2.1", "latency": 0, "signals": "sig-1"},
      {"name": "BidTestThrows", "adapter_version": "1.0.0", "sdk_version": "3.2.1", "latency": 0,
       "signal_error_domain": "com.zivire.vorov.internal", "signal_error_code": 1,
       "signal_error": "Error Domain=com.zivire.vorov.internal Code=1 \"Adapter raised an exception during signal collection. Adapter: BidTestThrows, Exception: token store broke\""},
      {"name": "BidTestTwice", "adapter_version": "1.0.0", "sdk_version": "3.2.1", "latency": 0, "signals": "first"}
    ])");
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(rtbOf(collected), *expected) << rtbOf(collected).toJSON();
    // Besides giving an error entry, the throw is remembered under the class name; later requests
    // leave such a class out.
    EXPECT_TRUE(GADAdapterVersionSignalSource::sharedInstance()->doesAdapterClassRaiseExceptions("BidTestThrows"));
}

TEST_F(RTBAdapterSignalSource, GathersOnceAndNotWithoutAKnownFormat) {
    auto adapter = GADCreateAdapterInstance<GADMediationAdapter>("BidTestSignals");
    auto source = GADRTBAdapterSignalSource::make(adapter, "BidTestSignals", bannerTargeting(), true);
    // Shared with the handler: an answer that comes after a failed assertion finds it whole.
    struct Answers {
        // The vector has no lock of its own: it is read once `count` shows that the push is
        // complete.
        std::vector<std::shared_ptr<const GADSignal>> signals;
        std::atomic<int> count{0};
    };
    auto answers = std::make_shared<Answers>();
    auto record = [answers](std::shared_ptr<const GADSignal> signal) {
        // Push before counting, because the test reads the vector as soon as the count changes.
        answers->signals.push_back(signal);
        ++answers->count;
    };
    source->adapterSignalsWithCompletionHandler(record);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answers->count == 1; }));
    source->adapterSignalsWithCompletionHandler(record);
    // Checked without running the loop: the repeated call has to answer, with null, before it
    // returns.
    ASSERT_EQ(answers->count, 2);
    EXPECT_TRUE(answers->signals[0]);
    EXPECT_FALSE(answers->signals[1]) << "a source gathers once";

    auto unknown = GADTargeting::make(nullptr, std::string("/1/radio/banner"));
    unknown->setAdTypes(std::vector<std::string>{"app_open"});
    // A fresh source, so the null answer comes from the unknown format and not from the rule that
    // a source gathers once.
    auto noParameters = GADRTBAdapterSignalSource::make(adapter, "BidTestSignals", unknown, true);
    noParameters->adapterSignalsWithCompletionHandler(record);
    ASSERT_EQ(answers->count, 3);
    EXPECT_FALSE(answers->signals[2]);
}

TEST(RTBRequestParameters, CarryTheTargetingsAdSize) {
    registerAdapters();
    struct Case {
        const char* name;
        std::optional<GADAdSize> requested;  // none: a targeting made without a size
        double width, height;
        uint64_t flags;
    };
    // The height of 0 and the flags 0x80 must come through unchanged. A targeting made without a
    // size reads as -1 by -1, which keeps it distinct from a real 0.
    const Case cases[] = {
        {"banner", GADAdSize{{320, 50}, 0}, 320, 50, 0},
        {"inline adaptive", GADAdSize{{360, 0}, 0x80}, 360, 0, 0x80},
        {"no size", std::nullopt, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto targeting = c.requested ? GADTargeting::make(nullptr, std::string("/1/radio/banner"), nullptr, *c.requested,
                                                          std::nullopt)
                                     : GADTargeting::make(nullptr, std::string("/1/radio/banner"));
        targeting->setAdTypes(std::vector<std::string>{"banner"});
        auto parameters = GADRTBRequestParameters::make(targeting, "BidTestSignals");
        ASSERT_TRUE(parameters);
        const GADAdSize size = parameters->adSize();
        EXPECT_EQ(size.size.width, c.width);
        EXPECT_EQ(size.size.height, c.height);
        EXPECT_EQ(size.flags, c.flags);
    }
}

// Follows four configured adapters through a request: one not registered, one that is no bidder
// but is asked for signals, one not asked, and one working bidder. The request turns each into a
// source on the targeting, and the entries show which kind it became.
TEST(ServerRequestAdapters, LiveAndFailingSourcesFromTheSignalAdapters) {
    platform::VirtualClock::Scope clock;
    registerAdapters();
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"cld_cache_adapters", Value("true")}});
    GADSettings::sharedInstance()->flush();
    mediationtest::publishConfiguration(R"({"adapter_settings": [], "ad_unit_id_settings": [], "signal_adapters": [
        {"adapter_class_name": "BidTestMissing", "collect_signals": true, "render": true},
        {"adapter_class_name": "BidTestNotBidder", "collect_signals": true, "render": true},
        {"adapter_class_name": "BidTestNotBidderQuiet", "collect_signals": false, "render": false},
        {"adapter_class_name": "BidTestSignals", "collect_signals": true, "render": true, "data": {"key": "k"}}
    ]})");
    GADRTBAdapterManager::sharedInstance().flush();

    auto targeting = bannerTargeting();
    auto request = GADServerRequest::make(targeting);
    request->updateAdapters();
    std::vector<std::shared_ptr<Collected>> collected;
    for (const auto& [key, source] : targeting->signalSources()) {
        // Matches keys that begin with "BidTest", skipping other sources the targeting may hold.
        if (key.rfind("BidTest", 0) != 0) continue;
        collected.push_back(std::make_shared<Collected>());
        collect(source, collected.back());
    }
    // Also guards the wait below, which would succeed at once on an empty list.
    ASSERT_EQ(collected.size(), 4u);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return allDone(collected); }));
    // Failing sources report a bare name and code, without versions or latency: 1 for the
    // unregistered class, 5 for the registered class without the bidding protocol.
    auto expected = Value::fromJSON(R"([
      {"name": "BidTestMissing", "signal_error_domain": "com.zivire.vorov.failingSignalSource", "signal_error_code": 1},
      {"name": "BidTestNotBidder", "signal_error_domain": "com.zivire.vorov.failingSignalSource", "signal_error_code": 5},
      {"name": "BidTestNotBidderQuiet", "adapter_version": "1.0.0", "sdk_version": "3.2.1"},
      {"name": "BidTestSignals", "adapter_version": "1.0.0", "sdk_version": "3.2.1", "latency": 0, "signals": "sig-1"}
    ])");
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(rtbOf(collected), *expected) << rtbOf(collected).toJSON();

    // Of the four, the request keeps just the working bidder; having a source on the targeting is
    // not enough to be kept.
    auto kept = request->RTBAdapters();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->first, "BidTestSignals");
    request->clearRTBAdapters();
    EXPECT_TRUE(request->RTBAdapters().empty());

    // Failures are not reported when the setting says so.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"enable_adapter_fails_to_instantiate_errors", Value("false")}});
    GADSettings::sharedInstance()->flush();
    // A new targeting, since the first still holds the failing sources from the earlier request.
    auto quiet = bannerTargeting();
    GADServerRequest::make(quiet)->updateAdapters();
    std::vector<std::string> keys;
    for (const auto& [key, source] : quiet->signalSources()) {
        if (key.rfind("BidTest", 0) == 0) keys.push_back(key);
    }
    // The missing class and the one that is no bidder are gone, while the unasked adapter and the
    // bidder remain.
    EXPECT_EQ(keys, (std::vector<std::string>{"BidTestNotBidderQuiet", "BidTestSignals"}));
    // Settings are shared by the process, so they go back to their defaults before another test
    // reads them.
    GADSettings::sharedInstance()->resetToDefaults();
    GADSettings::sharedInstance()->flush();
}

namespace {

// The bidder sources that a new request for `targeting` makes, by class name; each starts
// gathering its entry into `collected`.
std::vector<std::string> requestSourceNames(const std::shared_ptr<GADTargeting>& targeting,
                                            std::vector<std::shared_ptr<Collected>>& collected) {
    // The request is not kept here. The sources hang on `targeting`, so the caller must hold it
    // until they have finished.
    GADServerRequest::make(targeting)->updateAdapters();
    std::vector<std::string> names;
    for (const auto& [key, source] : targeting->signalSources()) {
        if (key.rfind("BidTest", 0) != 0) continue;
        names.push_back(key);
        // Slots are appended, so pass an empty vector to see one request's sources alone.
        collected.push_back(std::make_shared<Collected>());
        collect(source, collected.back());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The first request includes the throwing class and records its exception; two later requests must
// leave it out while the other bidder goes on answering.
TEST(ServerRequestAdapters, AClassThatThrewIsLeftOutOfLaterRequests) {
    platform::VirtualClock::Scope clock;
    registerAdapters();
    gThrowingCalls = 0;
    mediationtest::publishConfiguration(R"({"adapter_settings": [], "ad_unit_id_settings": [], "signal_adapters": [
        {"adapter_class_name": "BidTestThrowsInRequest", "collect_signals": true, "render": true},
        {"adapter_class_name": "BidTestSignals", "collect_signals": true, "render": true}
    ]})");
    GADRTBAdapterManager::sharedInstance().flush();

    std::vector<std::shared_ptr<Collected>> first;
    auto firstTargeting = bannerTargeting();  // keeps its sources while they gather
    EXPECT_EQ(requestSourceNames(firstTargeting, first),
              (std::vector<std::string>{"BidTestSignals", "BidTestThrowsInRequest"}));
    // Waiting for both sources ensures that the throw has happened before the next request chooses
    // its adapters.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return allDone(first); }));
    EXPECT_EQ(gThrowingCalls, 1);
    EXPECT_TRUE(GADAdapterVersionSignalSource::sharedInstance()->doesAdapterClassRaiseExceptions("BidTestThrowsInRequest"));

    // Two rounds show that the exclusion lasts, rather than skipping a single request.
    for (int request = 0; request < 2; ++request) {
        SCOPED_TRACE(request);
        std::vector<std::shared_ptr<Collected>> later;
        auto targeting = bannerTargeting();
        EXPECT_EQ(requestSourceNames(targeting, later), (std::vector<std::string>{"BidTestSignals"}));
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return allDone(later); }));
        // The excluded class leaves no trace, not even an error entry.
        auto expected = Value::fromJSON(R"([
          {"name": "BidTestSignals", "adapter_version": "1.0.0", "sdk_version": "3.2.1", "latency": 0, "signals": "sig-1"}
        ])");
        ASSERT_TRUE(expected.ok());
        EXPECT_EQ(rtbOf(later), *expected) << rtbOf(later).toJSON();
    }
    EXPECT_EQ(gThrowingCalls, 1) << "the class is not called again";
}

// With adapter settings in the configuration, the platform of the ad unit picks each adapter's
// first matching permission: an adapter allowed on the full application takes part everywhere
// on that platform, a registered one only where its permission lets it collect signals. The
// configuration's signal adapters are not read then.
TEST(ServerRequestAdapters, TheAdapterSettingsChooseByThePlatformOfTheAdUnit) {
    // For "/6499/radio/banner", SetFullApp matches two AD_MANAGER permissions and the first wins,
    // so rendering is true. SetRegistered skips its VOROV permission and takes the AD_MANAGER one,
    // so rendering is false. SetNotRegistered has a fitting permission but is missing from the ad
    // unit's "rtb_adapters", and SetBundle appears only among the signal adapters, so both stay
    // out.
    mediationtest::publishConfiguration(R"({
      "adapter_settings": [
        {"adapter_class_name": "SetFullApp", "permission_set": [
          {"platform": "AD_MANAGER", "collect_secure_signals_on_full_app": true, "enable_rendering": true},
          {"platform": "AD_MANAGER", "collect_secure_signals_on_full_app": false, "enable_rendering": false},
          {"platform": "VOROV", "collect_secure_signals_on_full_app": true, "enable_rendering": false}]},
        {"adapter_class_name": "SetRegistered", "permission_set": [
          {"platform": "VOROV", "collect_secure_signals": true, "enable_rendering": true},
          {"platform": "AD_MANAGER", "collect_secure_signals": true, "enable_rendering": false}]},
        {"adapter_class_name": "SetRegisteredWithoutPermission", "permission_set": [
          {"platform": "AD_MANAGER", "collect_secure_signals": false, "enable_rendering": true}]},
        {"adapter_class_name": "SetNotRegistered", "permission_set": [
          {"platform": "AD_MANAGER", "collect_secure_signals": true, "enable_rendering": true}]},
        {"adapter_class_name": "SetUnknownPlatform", "permission_set": [
          {"platform": "UNKNOWN", "collect_secure_signals_on_full_app": true, "enable_rendering": true}]}
      ],
      "ad_unit_id_settings": [{"ad_unit_id": "/6499/radio/banner", "format": "banner", "mediation_config": {
        "ad_networks": [{"rtb_adapters": ["SetRegistered", "SetRegisteredWithoutPermission"], "data": {"key": "k"}}]}}],
      "signal_adapters": [{"adapter_class_name": "SetBundle", "collect_signals": true, "render": true}]
    })");
    GADRTBAdapterManager::sharedInstance().flush();
    struct Case {
        const char* adUnit;
        const char* expected;
    };
    // The three ad units select AD_MANAGER, VOROV and UNKNOWN in turn. SetRegistered is absent
    // from the second although it has a VOROV permission, because it is registered for the first
    // ad unit alone.
    const Case cases[] = {
        {"/6499/radio/banner", R"({
           "SetFullApp": {"collect_secure_signals": true, "enable_rendering": true},
           "SetRegistered": {"collect_secure_signals": true, "enable_rendering": false}})"},
        {"zv-app-pub-1234/5678", R"({"SetFullApp": {"collect_secure_signals": true, "enable_rendering": false}})"},
        {"radio-banner", R"({"SetUnknownPlatform": {"collect_secure_signals": true, "enable_rendering": true}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adUnit);
        auto targeting = GADTargeting::make(nullptr, std::string(c.adUnit));
        targeting->setAdTypes(std::vector<std::string>{"banner"});
        Value::Dictionary settings;
        // The dictionary starts empty, so the comparison covers everything inserted. The "Set"
        // classes are never registered in this test: the choice rests on the configuration, not on
        // the adapters existing.
        GADServerRequest::make(targeting)->insertAdapterSettingsIntoDictionary(settings, std::string(c.adUnit));
        auto expected = Value::fromJSON(c.expected);
        ASSERT_TRUE(expected.ok());
        EXPECT_EQ(Value(settings), *expected) << Value(settings).toJSON();
    }
    // The registry keeps the last configuration, so an empty one replaces these settings before
    // other tests run.
    mediationtest::publishConfiguration(R"({"adapter_settings": [], "ad_unit_id_settings": [], "signal_adapters": []})");
    GADRTBAdapterManager::sharedInstance().flush();
}
