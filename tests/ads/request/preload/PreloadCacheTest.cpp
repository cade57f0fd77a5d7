// The preload cache: buffers filled one load at a time, refills after takes and expiry, retries
// with the back-off on the virtual clock, and configurations replaced by a new list.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <typeindex>

#include "AdsTestEnvironment.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/preload/GADFullScreenAdPreloaders.h"
#include "ads/request/preload/GADPreloadCache.h"
#include "platform/core/Clock.h"
#include "platform/foundation/ClassRegistry.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;

namespace {

class TestInterstitialAd : public platform::Object {};
class TestRewardedAd : public platform::Object {};
class TestAppOpenAd : public platform::Object {};

// What the tests' loaders answer, per ad unit: scripted outcomes in order, then failures.
struct LoaderScript {
    // Guards all the fields below, which the loaders and the test share.
    std::mutex lock;
    // The front of each queue is the outcome of the next load, true for an ad. An empty or missing
    // queue means failure.
    std::map<std::string, std::deque<bool>> successes;
    // One entry for each load started, successful or not, in seconds of the current clock. The
    // number of entries is the number of loads.
    std::map<std::string, std::vector<double>> loadTimes;
    std::map<std::string, std::string> origins;
    // The code of each scripted failure. The test of non-retriable errors lists this same number
    // in its setting.
    int64_t failureCode = 3;
};

// One script serves the whole process, because the loaders are registered once and outlive each
// fixture. Load times are not cleared between tests, so each test needs ad unit IDs of its own: a
// reused one would begin with the old count.
LoaderScript& script() {
    static LoaderScript instance;
    return instance;
}

template <typename Ad>
std::function<GADFullScreenAdLoadMethod> loaderMaking() {
    return [](const std::string& adUnitID, const std::shared_ptr<GADRequest>& request,
              GADFullScreenAdLoadCompletion completion) {
        bool succeeds = false;
        int64_t code = 0;
        {
            // The outcome is copied out under the lock, and the completion is called after the
            // block has released it. The completion may set off another load, which comes back
            // here and takes the same non-recursive lock.
            auto& s = script();
            std::lock_guard guard(s.lock);
            s.loadTimes[adUnitID].push_back(platform::Clock::current().monotonic());
            s.origins[adUnitID] = request->requestOrigin().value_or("");
            auto& queue = s.successes[adUnitID];
            if (!queue.empty()) {
                succeeds = queue.front();
                queue.pop_front();
            }
            code = s.failureCode;
        }
        if (succeeds) {
            // The answer is given before the loader returns, so a load and its outcome fall at the
            // same moment of the virtual clock.
            completion(std::make_shared<Ad>(), std::nullopt);
        } else {
            completion(nullptr, platform::Error::withDescription("test.loader", code, "no fill"));
        }
    };
}

// The class `Ad` under `name`, whose loader answers ads of class `Answer`.
template <typename Ad, typename Answer = Ad>
void registerFullScreenClass(const char* name) {
    platform::ClassRegistry::ClassDescription description;
    description.name = name;
    // The registered type and factory follow Ad, while the loader follows Answer. Giving two
    // different classes makes a format whose loader hands back an ad of the wrong class.
    description.type = std::type_index(typeid(Ad));
    description.factory = [] { return std::shared_ptr<platform::Object>(std::make_shared<Ad>()); };
    description.classMethods[kGADFullScreenAdLoadSelector] = loaderMaking<Answer>();
    platform::ClassRegistry::shared().registerClass(std::move(description));
}

// Keeps one entry for each call, with repeats, so that tests can check how often the delegate was
// told and not just whether it was.
struct RecordingDelegate : GADPreloadEventDelegate {
    void adAvailableForPreloadConfiguration(const std::shared_ptr<GADPreloadConfiguration>& c) override {
        available.push_back(c->adUnitID());
    }
    void adsExhaustedForPreloadConfiguration(const std::shared_ptr<GADPreloadConfiguration>& c) override {
        exhausted.push_back(c->adUnitID());
    }
    std::vector<std::string> available;
    std::vector<std::string> exhausted;
};

class PreloadCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag once;
        // The class registry is shared by the process, so the classes are registered once and stay
        // for later tests. The app-open class is given a loader that answers interstitial ads,
        // which the test of mismatched classes depends on.
        std::call_once(once, [] {
            registerFullScreenClass<TestInterstitialAd>("GADInterstitialAd");
            registerFullScreenClass<TestRewardedAd>("GADRewardedAd");
            registerFullScreenClass<TestAppOpenAd, TestInterstitialAd>("GADAppOpenAd");
        });
        // The clock is already the virtual one, since members are made before SetUp runs. Load
        // times are reported relative to this reading, so they begin at 0 whatever the clock
        // shows.
        start_ = platform::Clock::current().monotonic();
    }
    void TearDown() override {
        // An empty list drops the test's configurations from the shared cache while the virtual
        // clock is still in place, so no retry or expiry of theirs is carried into the next test.
        preload({});
        GADSettings::sharedInstance()->resetToDefaults();
    }

    // Replaces whatever outcomes are left for the unit. It must come before the preload or the
    // take that uses them, because the loaders answer at once.
    void succeed(const std::string& adUnit, std::initializer_list<bool> outcomes) {
        std::lock_guard guard(script().lock);
        script().successes[adUnit] = outcomes;
    }
    size_t loads(const std::string& adUnit) {
        std::lock_guard guard(script().lock);
        // The lookup creates an empty entry for a unit that has not been loaded, so the result is
        // then 0.
        return script().loadTimes[adUnit].size();
    }
    std::vector<double> loadSeconds(const std::string& adUnit) {
        std::lock_guard guard(script().lock);
        std::vector<double> seconds;
        for (double time : script().loadTimes[adUnit]) seconds.push_back(time - start_);
        return seconds;
    }
    void preload(const std::vector<std::shared_ptr<GADPreloadConfiguration>>& configurations) {
        // Through the SDK's public entry, as an application preloads.
        GADMobileAds::sharedInstance().preloadWithConfigurations(configurations, delegate_);
        settle();
    }
    // Lets every answer already given reach its item: the loaders answer at once, and the item
    // handles answers on its queue, which the availability check waits for.
    void settle(const std::string& adUnit = "", int64_t format = 1) {
        // The condition is never met, so each round pumps for its full 0.01 seconds. Several
        // rounds are needed because a buffer fills one load at a time: an answer that is handled
        // may start the next load, which has to be handled in turn.
        for (int i = 0; i < 4; ++i) {
            GADPreloadCache::sharedInstance()->isAdAvailable(adUnit, format);
            adstest::waitUntil([] { return false; }, 0.01);
        }
    }
    bool available(const std::string& adUnit, int64_t format = 1) {
        // Settles first, so that an answer or a take still on its way is counted in the result.
        settle(adUnit, format);
        return GADPreloadCache::sharedInstance()->isAdAvailable(adUnit, format);
    }
    void advance(double seconds, const std::string& adUnit, int64_t format = 1) {
        // The clock moves in a single step, and the work that falls due is then given time to run.
        // Retries that follow one another need one advance each, as the next delay starts from the
        // time of the failed load.
        clock_->advance(seconds);
        settle(adUnit, format);
    }

    platform::VirtualClock::Scope clock_;
    double start_ = 0;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

}  // namespace

// No outcome is scripted, so each load fails. The delay doubles from 1 second and stops at 60
// where doubling would give 64. Adding the delays gives the load times: 0, 1, 3, 7, 15, 31, 63,
// then 123 and 183.
TEST_F(PreloadCacheTest, FailedLoadsAreRetriedWithTheBackoff) {
    adstest::SDKConsole console;
    preload({std::make_shared<GADPreloadConfiguration>("retry-unit", 1)});
    ASSERT_EQ(loads("retry-unit"), 1u);
    EXPECT_EQ(console.lines(), std::vector<std::string>{
                                   "error <Zivire> Preload configuration with ad unit ID retry-unit failed with error : no fill"});
    const std::vector<double> delays = {1, 2, 4, 8, 16, 32, 60, 60};
    for (size_t i = 0; i < delays.size(); ++i) {
        // Each retry is checked from both sides: half a second early there must be no new load,
        // and at the full delay exactly one.
        advance(delays[i] - 0.5, "retry-unit");
        EXPECT_EQ(loads("retry-unit"), i + 1) << "retry " << i << " too early";
        advance(0.5, "retry-unit");
        EXPECT_EQ(loads("retry-unit"), i + 2) << "retry " << i << " missing";
    }
    const std::vector<double> expected = {0, 1, 3, 7, 15, 31, 63, 123, 183};
    EXPECT_EQ(loadSeconds("retry-unit"), expected);
    // Taken last on purpose: loads and loadSeconds lock the same mutex, so calling either below
    // this line would deadlock.
    std::lock_guard guard(script().lock);
    EXPECT_EQ(script().origins["retry-unit"], "preload");
}

TEST_F(PreloadCacheTest, ASuccessResetsTheDelay) {
    // The loads at 0 and 1 fail and the one at 3 succeeds. Taking the ad starts a fourth load at
    // once, still at 3, which fails. Its retry comes at 4, one second later; without the reset the
    // delay would have gone on to 4 seconds.
    succeed("reset-unit", {false, false, true, false});
    preload({std::make_shared<GADPreloadConfiguration>("reset-unit", 1)});
    advance(1, "reset-unit");
    advance(2, "reset-unit");
    ASSERT_EQ(loads("reset-unit"), 3u);
    ASSERT_TRUE(available("reset-unit"));
    auto ad = GADPreloadCache::sharedInstance()->interstitialAdWithAdUnitID("reset-unit");
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->className(), "GADInterstitialAd");
    settle("reset-unit");
    EXPECT_EQ(loads("reset-unit"), 4u);
    // The queue is used up by now, so this fifth load fails too. The test needs only its time.
    advance(1, "reset-unit");
    EXPECT_EQ(loads("reset-unit"), 5u);
    const std::vector<double> expected = {0, 1, 3, 3, 4};
    EXPECT_EQ(loadSeconds("reset-unit"), expected);
}

TEST_F(PreloadCacheTest, TheBufferFillsAndRefillsAfterATake) {
    succeed("buffer-unit", {true, true, true});
    auto configuration = std::make_shared<GADPreloadConfiguration>("buffer-unit", 1);
    // With room for two ads, the first success leads straight to a second load, and the delegate
    // is told of each ad.
    configuration->setBufferSize(2);
    preload({configuration});
    EXPECT_EQ(loads("buffer-unit"), 2u);
    EXPECT_TRUE(available("buffer-unit"));
    EXPECT_EQ(delegate_->available, (std::vector<std::string>{"buffer-unit", "buffer-unit"}));
    // One ad remains after this take, so the buffer is not exhausted. The refill uses up the third
    // and last scripted success.
    ASSERT_TRUE(GADPreloadCache::sharedInstance()->adForAdUnitID("buffer-unit", 1));
    settle("buffer-unit");
    EXPECT_EQ(loads("buffer-unit"), 3u);
    // Two ads again; taking both (the refill then fails) exhausts the buffer.
    ASSERT_TRUE(GADPreloadCache::sharedInstance()->adForAdUnitID("buffer-unit", 1));
    ASSERT_TRUE(GADPreloadCache::sharedInstance()->adForAdUnitID("buffer-unit", 1));
    settle("buffer-unit");
    EXPECT_FALSE(available("buffer-unit"));
    // Asking an empty buffer gives nothing back, and the check below shows a single exhausted
    // call.
    EXPECT_FALSE(GADPreloadCache::sharedInstance()->adForAdUnitID("buffer-unit", 1));
    EXPECT_EQ(delegate_->exhausted, (std::vector<std::string>{"buffer-unit"}));
}

TEST_F(PreloadCacheTest, AnAdExpiresAfterItsTimeToLiveAndIsReplaced) {
    succeed("ttl-unit", {true, true});
    preload({std::make_shared<GADPreloadConfiguration>("ttl-unit", 1)});
    ASSERT_TRUE(available("ttl-unit"));
    // An ad lives for 3600 seconds. Half a second before that there is still one load; at the full
    // time the ad is dropped and its replacement loads without any delay.
    advance(3599.5, "ttl-unit");
    EXPECT_EQ(loads("ttl-unit"), 1u);
    advance(0.5, "ttl-unit");
    EXPECT_EQ(loads("ttl-unit"), 2u);
    EXPECT_TRUE(available("ttl-unit"));
    // The buffer was empty while the replacement loaded.
    EXPECT_EQ(delegate_->exhausted, (std::vector<std::string>{"ttl-unit"}));
}

// An ad that expires while others remain in the buffer exhausts nothing.
TEST_F(PreloadCacheTest, AnExpiryThatLeavesAdsTellsTheDelegateNothing) {
    // Two successes fill the buffer at 0 seconds, the third replaces the ad taken at 100, and the
    // fourth replaces the ad that expires at 3600.
    succeed("ttl-pair-unit", {true, true, true, true});
    auto configuration = std::make_shared<GADPreloadConfiguration>("ttl-pair-unit", 1);
    configuration->setBufferSize(2);
    preload({configuration});
    ASSERT_EQ(loads("ttl-pair-unit"), 2u);
    // A take at 100 s refills the buffer, so its two ads expire at 3600 s and 3700 s.
    advance(100, "ttl-pair-unit");
    ASSERT_TRUE(GADPreloadCache::sharedInstance()->adForAdUnitID("ttl-pair-unit", 1));
    settle("ttl-pair-unit");
    ASSERT_EQ(loads("ttl-pair-unit"), 3u);
    // The clock now stands at 3600. The ad left from the start expires, while the one loaded at
    // 100 stays, so the buffer is not empty at any point.
    advance(3500, "ttl-pair-unit");
    EXPECT_EQ(loads("ttl-pair-unit"), 4u);
    EXPECT_TRUE(available("ttl-pair-unit"));
    EXPECT_TRUE(delegate_->exhausted.empty());
}

TEST_F(PreloadCacheTest, FormatsOutsideTheThreeNeverLoad) {
    // A success is scripted, so a load that did take place would leave an ad behind. Moving the
    // clock by 10 seconds also rules out a load that is merely delayed.
    succeed("format-unit", {true});
    preload({std::make_shared<GADPreloadConfiguration>("format-unit", 4)});
    advance(10, "format-unit", 4);
    EXPECT_EQ(loads("format-unit"), 0u);
    EXPECT_FALSE(available("format-unit", 4));
}

TEST_F(PreloadCacheTest, AnAdOfAnotherFormatsClassIsDropped) {
    // The app-open loader of this program answers interstitial ads.
    succeed("class-unit", {true});
    preload({std::make_shared<GADPreloadConfiguration>("class-unit", 6)});
    // The load itself takes place and succeeds. The ad is turned away afterwards because of its
    // class, so it is not made available and the delegate does not hear of it.
    EXPECT_EQ(loads("class-unit"), 1u);
    EXPECT_FALSE(available("class-unit", 6));
    EXPECT_TRUE(delegate_->available.empty());
    // The counterpart: a loader that answers its own class gets its ad kept. This list also
    // replaces the one before, so class-unit is no longer preloaded.
    succeed("rewarded-unit", {true});
    preload({std::make_shared<GADPreloadConfiguration>("rewarded-unit", 2)});
    EXPECT_TRUE(available("rewarded-unit", 2));
    EXPECT_EQ(GADPreloadCache::sharedInstance()->rewardedAdWithAdUnitID("rewarded-unit")->className(), "GADRewardedAd");
}

TEST_F(PreloadCacheTest, ADroppedConfigurationLosesItsAdsAtOnce) {
    succeed("dropped-unit", {true});
    preload({std::make_shared<GADPreloadConfiguration>("dropped-unit", 1)});
    ASSERT_TRUE(available("dropped-unit"));
    preload({});
    EXPECT_FALSE(available("dropped-unit"));
}

TEST_F(PreloadCacheTest, AnEqualConfigurationWithALargerBufferKeepsTheItem) {
    succeed("grow-unit", {true, true, true});
    preload({std::make_shared<GADPreloadConfiguration>("grow-unit", 1)});
    ASSERT_EQ(loads("grow-unit"), 1u);
    auto larger = std::make_shared<GADPreloadConfiguration>("grow-unit", 1);
    larger->setBufferSize(3);
    // Buffer size does not count when configurations are compared, so this list matches the
    // existing item, which takes on the new size and keeps its ad.
    preload({larger});
    // Kept with its ad; no load until the next attempt.
    EXPECT_TRUE(available("grow-unit"));
    EXPECT_EQ(loads("grow-unit"), 1u);
    ASSERT_TRUE(GADPreloadCache::sharedInstance()->adForAdUnitID("grow-unit", 1));
    settle("grow-unit");
    // Taking the ad empties a buffer that now holds three. Loads two and three succeed and use up
    // the script, and load four fails, which leaves the rest to the back-off: four loads in all.
    EXPECT_EQ(loads("grow-unit"), 4u);
}

TEST_F(PreloadCacheTest, ANonRetriableErrorStopsRetrying) {
    // The setting is a JSON list of error codes and holds the code that the scripted failures
    // carry.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"gads:preload_ad_non_retriable_errors", Value("[3]")}});
    adstest::SDKConsole console;
    preload({std::make_shared<GADPreloadConfiguration>("fatal-unit", 1)});
    // With the ordinary back-off, several retries would have fallen due within 120 seconds. The
    // count stays at 1, and the console line differs from the one for a failure that is retried.
    advance(120, "fatal-unit");
    EXPECT_EQ(loads("fatal-unit"), 1u);
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{
                  "error <Zivire> Preload configuration with ad unit ID fatal-unit failed with non retriable error : no fill"});
}

TEST_F(PreloadCacheTest, ThePreloadersReadTheirFormat) {
    succeed("preloader-interstitial", {true});
    succeed("preloader-rewarded", {true});
    preload({std::make_shared<GADPreloadConfiguration>("preloader-interstitial", 1),
             std::make_shared<GADPreloadConfiguration>("preloader-rewarded", 2)});
    // preload settles on the interstitial format alone, so the rewarded item is given its own
    // rounds here.
    settle("preloader-rewarded", 2);
    auto& interstitials = GADInterstitialAdPreloader::sharedInstance();
    auto& rewarded = GADRewardedAdPreloader::sharedInstance();
    EXPECT_TRUE(interstitials.isAdAvailable("preloader-interstitial"));
    EXPECT_FALSE(interstitials.isAdAvailable("preloader-rewarded"));
    EXPECT_TRUE(rewarded.isAdAvailable("preloader-rewarded"));
    // Asking through the wrong format finds nothing and takes nothing: the interstitial ad is
    // still there for the last check.
    EXPECT_FALSE(rewarded.adWithAdUnitID("preloader-interstitial"));
    EXPECT_EQ(rewarded.adWithAdUnitID("preloader-rewarded")->className(), "GADRewardedAd");
    EXPECT_EQ(interstitials.adWithAdUnitID("preloader-interstitial")->className(), "GADInterstitialAd");
}

TEST(ExponentialBackoffTest, LimitedRetries) {
    // The limit is set before the back-off object is made. With a limit of 2, a retry is allowed
    // after no increase and after one, and refused after two. The delay doubles from 1 to 2 to 4
    // and goes back to 1 on reset.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"gads:preload_ad_max_backoff:times", Value("2")}});
    GADExponentialBackoff backoff;
    EXPECT_TRUE(backoff.shouldRetry());
    backoff.increaseInterval();
    EXPECT_TRUE(backoff.shouldRetry());
    backoff.increaseInterval();
    EXPECT_FALSE(backoff.shouldRetry());
    EXPECT_EQ(backoff.delayInSeconds(), 4);
    backoff.reset();
    EXPECT_TRUE(backoff.shouldRetry());
    EXPECT_EQ(backoff.delayInSeconds(), 1);
    // This test has no fixture to clean up for it, so it restores the shared settings itself.
    GADSettings::sharedInstance()->resetToDefaults();
}

TEST(PreloadConfigurationTest, EqualityAndKey) {
    auto request = std::make_shared<GADRequest>();
    GADPreloadConfiguration a("unit", 1, request);
    // Differs from the first in request and buffer size, yet must be equal to it and have the same
    // hash. Ad unit ID and format are what tell configurations apart, as the other two show.
    GADPreloadConfiguration b("unit", 1);
    b.setBufferSize(4);
    GADPreloadConfiguration c("unit", 2);
    GADPreloadConfiguration d("other", 1);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c));
    EXPECT_FALSE(a.isEqual(&d));
    EXPECT_FALSE(a.isEqual(nullptr));
    EXPECT_EQ(a.hash(), b.hash());
    // The key puts the format before the ad unit ID, so one ad unit ID can be used for two formats
    // without a clash.
    EXPECT_EQ(GADPreloadCacheKey(c), "2_unit");
    // The given request is copied, with origin "preload".
    EXPECT_NE(a.request(), request);
    EXPECT_EQ(a.request()->requestOrigin(), std::optional<std::string>("preload"));
    // The origin is set on the copy, so the caller's own request stays as it was and can be used
    // for other loads.
    EXPECT_FALSE(request->requestOrigin());
}
