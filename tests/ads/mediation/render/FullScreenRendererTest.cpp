// Full-screen mediation renderers: loading, presenting, the adapter's reports.

#include <gtest/gtest.h>

#include <algorithm>

#include "AdsTestEnvironment.h"
#include "TestMediationClasses.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/formats/fullscreen/GADAdReward.h"
#include "ads/formats/fullscreen/GADFullScreenAd.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/registry/GADMediationCredentials.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/mediation/render/GADPresentationFailureNotifications.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

using platform::Value;
using namespace mediationtest;

namespace {

// Entries in extra replace the default under the same key as a whole; nothing is merged below the
// top level. Passing an "adapters" array of one name gives a list of just that name, while "data"
// and "rewards" keep their defaults.
Value::Dictionary configuration(Value::Dictionary extra = {}) {
    Value::Dictionary dictionary{{"adapters", Value::array({Value("TestBiddingAdapter")})},
                                 {"data", Value::dictionary({{"placement", "p-1"}})},
                                 {"rewards", Value::array({Value::dictionary({{"rb_type", "coins"}, {"rb_amount", Value(int64_t{5})}})})}};
    for (auto& [key, value] : extra) dictionary[key] = value;
    return dictionary;
}

// What a load leaves behind. The renderer is held so that it lives as long as the test works with
// its content and delegate. After a failed load content is null, and after a timeout events is
// null too, so tests check them before use.
struct Loaded {
    std::shared_ptr<GADAdRendering> renderer;
    std::shared_ptr<GADFullScreenAdContent> content;
    std::shared_ptr<GADMediationAdEventDelegate> events;
};

// Runs one renderer up to its first answer. The caller must call resetScript() first, since the
// script decides what the test adapter answers. The answer itself stays in answers, where tests
// read ads, errors and metadata at index 0.
Loaded load(const char* rendererClass, const Value::Dictionary& adConfiguration, RenderAnswers& answers) {
    // Both registrations come before the lookup below, which finds the renderer by its class name
    // in the shared registry.
    registerTestClasses();
    GADRegisterMediationRenderers();
    Loaded loaded;
    loaded.renderer =
        std::dynamic_pointer_cast<GADAdRendering>(platform::ClassRegistry::shared().create(rendererClass));
    loaded.renderer->renderWithServerTransaction(makeTransaction(), adConfiguration, answers.completion());
    // With no answer in time the result holds just the renderer. The tests' own assertions on the
    // count or the content then report it.
    if (!answers.waitForCount(1)) return loaded;
    // The ads are an optional list, so both a missing list and an empty one are ruled out before
    // at(0).
    if (answers.ads(0) && !answers.ads(0)->empty()) {
        loaded.content = std::dynamic_pointer_cast<GADFullScreenAdContent>(answers.ads(0)->at(0));
    }
    // The script is shared with the adapter, so it is read under its lock. The script's delegate
    // is locked into a strong pointer here, or null if it has gone. The guard ends with this
    // function, so tests can take the same lock after load() returns.
    std::lock_guard guard(scriptLock());
    loaded.events = script().delegate.lock();
    return loaded;
}

// Both present-failure notices, in order, each with the content and the error given.
void expectPresentationFailures(const Notifications& notifications, const std::shared_ptr<GADFullScreenAdContent>& content,
                                const std::string& domain, int64_t code, const std::string& description) {
    // The names are compared as a whole list, so a missing notice, an extra one or a swapped order
    // fails here.
    EXPECT_EQ(notifications.names(), (std::vector<std::string>{"com.zivire.mt.ad.present.fail.did",
                                                               "com.zivire.ad.adapter.present.fail.did"}));
    for (const GADNotification& notification : notifications.all()) {
        auto error = notification.userInfoObject<GADErrorObject>("error");
        // In a helper ASSERT_NE returns from the helper alone and the calling test goes on. It
        // keeps the dereferences below from running on a null error.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->error.domain(), domain);
        EXPECT_EQ(error->error.code(), code);
        EXPECT_EQ(error->error.localizedDescription(), description);
        // This compares pointers: the notice must carry the very content that was loaded, not an
        // equal one.
        EXPECT_EQ(notification.object, content);
    }
}

// For the tests where the four renderers must behave alike. Tests with expectations that differ by
// renderer keep their own tables.
const char* const kRenderers[] = {"GADRTBMediationInterstitialAdRenderer", "GADRTBMediationRewardBasedVideoAdRenderer",
                                  "GADMediationAppOpenAdRenderer", "GADMediationRewardedAdRenderer"};

}  // namespace

// Loads through each renderer and checks both ends: what the adapter was asked, as the script
// recorded it, and what content came back. The rewarded renderer has two rows, because "ad_type"
// changes the selector it calls.
TEST(FullScreenRenderer, EachRendererAsksForItsFormat) {
    struct Case {
        const char* renderer;
        Value::Dictionary configuration;
        const char* selector;
        // This is the format told to the adapter, while contentFormat is the one the finished
        // content reports. They differ in the last row: a rewarded interstitial is requested as 4,
        // but its content is of format 2, like the other rewarded ads.
        int64_t credentialsFormat;
        long contentFormat;
        bool rewarded;  // the content offers the configuration's reward
    };
    const Case cases[] = {
        {"GADRTBMediationInterstitialAdRenderer", configuration(), "loadInterstitialForAdConfiguration:completionHandler:", 1, 1,
         false},
        {"GADRTBMediationRewardBasedVideoAdRenderer", configuration(), "loadRewardedAdForAdConfiguration:completionHandler:", 2, 2,
         true},
        {"GADMediationAppOpenAdRenderer", configuration(), "loadAppOpenAdForAdConfiguration:completionHandler:", 6, 6, false},
        {"GADMediationRewardedAdRenderer", configuration(), "loadRewardedAdForAdConfiguration:completionHandler:", 2, 2, true},
        {"GADMediationRewardedAdRenderer", configuration({{"ad_type", Value("rewarded_interstitial")}}),
         "loadRewardedInterstitialAdForAdConfiguration:completionHandler:", 4, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        // The script is shared between cases, so it is reset before each load. Otherwise the
        // selector or configuration of the case before could be read as this one's.
        resetScript(Answer::Ad);
        RenderAnswers answers;
        Loaded loaded = load(c.renderer, c.configuration, answers);
        // A failed ASSERT leaves the whole test, so the remaining rows do not run. The trace names
        // the selector of the row that stopped it.
        ASSERT_NE(loaded.content, nullptr);
        EXPECT_EQ(loaded.content->adFormat(), c.contentFormat);
        if (c.rewarded) {
            ASSERT_NE(loaded.content->reward(), nullptr);
            EXPECT_EQ(loaded.content->reward()->type(), "coins");
            // The configuration gives the amount as the integer 5; the reward hands it out as
            // text.
            EXPECT_EQ(loaded.content->reward()->amountString(), "5");
        } else {
            EXPECT_EQ(loaded.content->reward(), nullptr);
        }
        EXPECT_EQ(answers.metadata(0).adNetworkClassName, "TestBiddingAdapter");
        EXPECT_NE(loaded.events, nullptr);
        // Held to the end of the iteration, since the checks below read the shared script. The
        // next load() takes the lock again after this guard has gone.
        std::lock_guard guard(scriptLock());
        EXPECT_EQ(script().lastSelector, c.selector);
        ASSERT_NE(script().lastConfiguration, nullptr);
        EXPECT_EQ(script().lastConfiguration->credentials()->format(), c.credentialsFormat);
        // The adapter receives the configuration's "data" dictionary, here with its one placement
        // entry, as its credential settings.
        EXPECT_EQ(script().lastConfiguration->credentials()->settings(), (Value::Dictionary{{"placement", Value("p-1")}}));
        EXPECT_EQ(script().lastConfiguration->extras(), biddingExtras());
        // The view controller is given only when the ad is presented.
        EXPECT_EQ(script().lastConfiguration->viewControllerProvider(), nullptr);
    }
}

// The renderers differ when the kept instance is of no mediation adapter class. The two RTB
// renderers still use it; the app open and rewarded ones turn it down, though they accept a kept
// instance of a listed class.
TEST(FullScreenRenderer, AnInstanceTheRequestKeptIsUsedAsEachRendererAllows) {
    struct Case {
        const char* renderer;
        bool unlistedKept;
        bool usesKept;
    };
    const Case cases[] = {
        {"GADRTBMediationInterstitialAdRenderer", false, true},
        {"GADRTBMediationInterstitialAdRenderer", true, true},
        {"GADRTBMediationRewardBasedVideoAdRenderer", true, true},
        {"GADMediationAppOpenAdRenderer", false, true},
        {"GADMediationAppOpenAdRenderer", true, false},
        {"GADMediationRewardedAdRenderer", false, true},
        {"GADMediationRewardedAdRenderer", true, false},
    };
    // One configuration serves all the rows. It names the kept adapter's class in place of the
    // default one, so the rows differ just in the renderer and the kind of instance.
    const Value::Dictionary kept = configuration({{"adapters", Value::array({Value("TestKeptBiddingAdapter")})}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.renderer) + (c.unlistedKept ? ", kept instance of no mediation adapter class" : ""));
        EXPECT_EQ(rendererAskedTheKeptInstance(c.renderer, kept, c.unlistedKept), c.usesKept);
    }
}

// An adapter that completes with nothing must not leave the request open. The renderer supplies an
// error of its own, in the internal domain with code 1.
TEST(FullScreenRenderer, AnAnswerWithNeitherAdNorErrorIsAFailure) {
    for (const char* renderer : kRenderers) {
        SCOPED_TRACE(renderer);
        resetScript(Answer::Neither);
        RenderAnswers answers;
        Loaded loaded = load(renderer, configuration(), answers);
        ASSERT_EQ(answers.count(), 1u);
        // A failure gives no list at all, which is different from a list without ads.
        EXPECT_FALSE(answers.ads(0).has_value());
        ASSERT_TRUE(answers.errors(0).has_value());
        EXPECT_EQ(answers.errors(0)->at(0).domain(), "com.zivire.vorov.internal");
        EXPECT_EQ(answers.errors(0)->at(0).code(), 1);
        EXPECT_EQ(answers.errors(0)->at(0).localizedDescription(), "Mediation error.");
    }
}

// The lookup fails in two ways with the same domain and code 8, and just the text tells them
// apart. A name with no class behind it is quoted in the message; a class that is found but gives
// no instance gets the general message.
TEST(FullScreenRenderer, WithoutAnAdapterEachRendererAnswersWithTheLookupError) {
    const std::pair<const char*, const char*> adapters[] = {
        {"NoSuchAdapter",
         "Cannot find an ad network adapter with the name(s): NoSuchAdapter. Remember to link all required ad network "
         "adapters and SDKs, and set -ObjC in the 'Other Linker Flags' setting of your build target."},
        {"TestUninstantiableBiddingAdapter", "Request Error: Cannot find an ad network adapter for mediation."},
    };
    for (const char* renderer : kRenderers) {
        for (const auto& [adapter, description] : adapters) {
            SCOPED_TRACE(std::string(renderer) + ", " + adapter);
            resetScript(Answer::Ad);
            RenderAnswers answers;
            // The override leaves a single name in the adapter list, so the default adapter cannot
            // step in and answer.
            Loaded loaded = load(renderer, configuration({{"adapters", Value::array({Value(adapter)})}}), answers);
            ASSERT_EQ(answers.count(), 1u);
            EXPECT_FALSE(answers.ads(0).has_value());
            ASSERT_TRUE(answers.errors(0).has_value());
            EXPECT_EQ(answers.errors(0)->at(0).domain(), "com.zivire.vorov");
            EXPECT_EQ(answers.errors(0)->at(0).code(), 8);
            EXPECT_EQ(answers.errors(0)->at(0).localizedDescription(), description);
            // The metadata names the requested adapter even though no instance of it was made, so
            // a failure can still be traced to its network.
            EXPECT_EQ(answers.metadata(0).adNetworkClassName, adapter);
        }
    }
}

// Domain and code come through as the adapter gave them, not wrapped in a mediation error. The
// renderer's own error is for an answer that has none.
TEST(FullScreenRenderer, AdapterErrorsPassUnchanged) {
    for (const char* renderer : kRenderers) {
        SCOPED_TRACE(renderer);
        resetScript(Answer::Error);
        RenderAnswers answers;
        load(renderer, configuration(), answers);
        ASSERT_EQ(answers.count(), 1u);
        ASSERT_TRUE(answers.errors(0).has_value());
        EXPECT_EQ(answers.errors(0)->at(0).domain(), "com.test.network");
        EXPECT_EQ(answers.errors(0)->at(0).code(), 7);
    }
}

// Each renderer has its own text, but the two rewarded ones share theirs. The failure is found at
// present time, after a load that succeeded.
TEST(FullScreenRenderer, PresentingAGoneMediatedAdFailsThePresentation) {
    const std::pair<const char*, const char*> cases[] = {
        {"GADRTBMediationInterstitialAdRenderer", "RTB interstitial presentation error : Mediated Ad Nil."},
        {"GADRTBMediationRewardBasedVideoAdRenderer", "RTB rewarded presentation error : Mediated Ad Nil."},
        {"GADMediationAppOpenAdRenderer", "RTB app open presentation error : Mediated Ad Nil."},
        {"GADMediationRewardedAdRenderer", "RTB rewarded presentation error : Mediated Ad Nil."},
    };
    for (const auto& [renderer, text] : cases) {
        SCOPED_TRACE(renderer);
        resetScript(Answer::Ad);
        RenderAnswers answers;
        Loaded loaded = load(renderer, configuration(), answers);
        ASSERT_NE(loaded.content, nullptr);
        // The controller is taken while the content is still whole, so the present below does not
        // depend on what the content hands out afterwards.
        auto controller = loaded.content->adController();
        // The content keeps the mediated ad as a monitor; without its monitors the ad is gone.
        loaded.content->nilOutMonitors();
        resetScript(Answer::Ad);
        // The present tell is observed although none is expected. If one were posted, the list of
        // names would no longer match the two failure notices.
        Notifications notifications({"com.zivire.mt.ad.present.fail.did", "com.zivire.ad.adapter.present.fail.did",
                                     "com.zivire.ad.adapter-present-tell.did"});
        controller->present();
        ASSERT_TRUE(adstest::waitUntil([&] { return notifications.all().size() == 2; }));
        expectPresentationFailures(notifications, loaded.content, "com.zivire.vorov.internal", 22, text);
        std::lock_guard guard(scriptLock());
        // The failure comes before the adapter is involved: it was not asked to present.
        EXPECT_EQ(script().presents, 0);
    }
}

// The fallback error has code 22, like the one for a gone ad, but lies in the public domain
// "com.zivire.vorov" and not in the internal one.
TEST(FullScreenRenderer, APresentationFailureWithoutAnErrorCarriesTheMediationOne) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    Loaded loaded = load("GADRTBMediationInterstitialAdRenderer", configuration(), answers);
    ASSERT_NE(loaded.content, nullptr);
    Notifications notifications({"com.zivire.mt.ad.present.fail.did", "com.zivire.ad.adapter.present.fail.did"});
    // Without content nothing may be posted. The second call accounts for both expected notices,
    // and the helper checks that each carries the loaded content.
    GADPostPresentationFailureNotifications(nullptr, std::nullopt);
    GADPostPresentationFailureNotifications(loaded.content, std::nullopt);
    ASSERT_TRUE(adstest::waitUntil([&] { return notifications.all().size() == 2; }));
    expectPresentationFailures(notifications, loaded.content, "com.zivire.vorov", 22,
                               "Presentation Error: Mediation adapter failed to present.");
}

// Presents the same ad twice. The adapter is asked both times, but the impression is recorded once
// at most.
TEST(FullScreenRenderer, PresentTellsTheAdapterAndTheImpressionFollows) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"GADRTBMediationInterstitialAdRenderer",
         {"com.zivire.ad.adapter-present-tell.did", "com.zivire.ad.one-pixel-impression.did"}},
        {"GADRTBMediationRewardBasedVideoAdRenderer",
         {"com.zivire.ad.adapter-present-tell.did", "com.zivire.ad.one-pixel-impression.did"}},
        {"GADMediationAppOpenAdRenderer",
         {"com.zivire.ad.adapter-present-tell.did", "com.zivire.ad.one-pixel-impression.did"}},
        // The rewarded renderer records its impression when the adapter presents.
        {"GADMediationRewardedAdRenderer", {}},
    };
    for (const auto& [renderer, expectedNames] : cases) {
        SCOPED_TRACE(renderer);
        // The lambdas below need a plain variable, because a structured binding cannot be captured
        // before C++20.
        const std::vector<std::string> expected = expectedNames;
        resetScript(Answer::Ad);
        RenderAnswers answers;
        Loaded loaded = load(renderer, configuration(), answers);
        ASSERT_NE(loaded.content, nullptr);
        Notifications notifications({"com.zivire.ad.adapter-present-tell.did", "com.zivire.ad.one-pixel-impression.did"});
        loaded.content->adController()->present();
        // For the rewarded renderer the expected size is 0, so this wait is over at once unless
        // something was posted. Its counts are checked again after the second present.
        ASSERT_TRUE(adstest::waitUntil([&] { return notifications.names().size() == expected.size(); }));
        // The impression is posted from another queue, maybe before the tell's other observers ran.
        std::vector<std::string> names = notifications.names();
        // Sorting makes the comparison independent of the order of arrival. The expected lists
        // must therefore be written in alphabetical order: "adapter-present-tell" before
        // "one-pixel-impression".
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expected);
        // A second present tell does not record a second impression: once the tell has been heard
        // and the queues that would carry another impression have run out, there is still one.
        loaded.content->adController()->present();
        const size_t tells = expected.empty() ? 0u : 2u;
        // The order of the two conditions matters: the workers are waited for once both tells have
        // arrived, so an impression set off by the second tell has had its chance to run.
        ASSERT_TRUE(adstest::waitUntil([&] {
            return notifications.count("com.zivire.ad.adapter-present-tell.did") == tells &&
                   platform::DispatchQueue::waitForWorkersIdle(1);
        }));
        EXPECT_EQ(notifications.count("com.zivire.ad.one-pixel-impression.did"), expected.empty() ? 0u : 1u);
        std::lock_guard guard(scriptLock());
        EXPECT_EQ(script().presents, 2);
        EXPECT_NE(script().lastConfiguration->viewControllerProvider(), nullptr);
    }
}

// The configured grace time, in milliseconds, reaches the impression decision: the impression
// waits for it after the present tell, and a present failure inside it suppresses the impression.
TEST(FullScreenRenderer, TheImpressionWaitsForTheConfiguredPresentationErrorTimeout) {
    // Time moves just where the test advances it, so the grace time can be checked to a tenth of a
    // second without real waiting. The scope opens before the loads so that their timers use this
    // clock.
    platform::VirtualClock::Scope clock;
    // The settings are shared with other tests. The entry is added before the first load, and the
    // defaults are put back after the last case.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"enable_adapter_invalidation", Value("1")}});
    GADSettings::sharedInstance()->flush();
    const char* const kImpression = "com.zivire.ad.one-pixel-impression.did";
    const char* const kTell = "com.zivire.ad.adapter-present-tell.did";
    // Lets queued work run out. It is needed on both sides of an advance: before it, so that the
    // wait has been set up when the clock moves, and after it, so that whatever came due has run
    // before the counts are read.
    auto settle = [] {
        EXPECT_TRUE(platform::DispatchQueue::waitForWorkersIdle(5));
        adstest::waitUntil([] { return platform::DispatchQueue::allIdle(); }, 1);
    };
    // The rewarded renderer has no row here: its impression comes from the adapter's own report
    // and not from the present tell.
    struct Case {
        const char* renderer;
        bool failsToPresent;  // the adapter reports a present failure 0.5 s after the tell
        size_t impressions;   // 2.1 s after the tell
    };
    const Case cases[] = {
        {"GADRTBMediationInterstitialAdRenderer", false, 1},
        {"GADRTBMediationRewardBasedVideoAdRenderer", false, 1},
        {"GADMediationAppOpenAdRenderer", false, 1},
        {"GADRTBMediationInterstitialAdRenderer", true, 0},
        {"GADRTBMediationRewardBasedVideoAdRenderer", true, 0},
        {"GADMediationAppOpenAdRenderer", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.renderer) + (c.failsToPresent ? ", failing to present" : ""));
        resetScript(Answer::Ad);
        RenderAnswers answers;
        // The grace time is 2000 ms. The steps below stop at 0.5 s, 1.9 s, 2.1 s and 7.1 s after
        // the tell.
        Loaded loaded = load(c.renderer, configuration({{"presentation_error_timeout_ms", Value(int64_t{2000})}}), answers);
        ASSERT_NE(loaded.content, nullptr);
        ASSERT_NE(loaded.events, nullptr);
        Notifications notifications({kTell, kImpression});
        // Failure notices are gathered apart from the tell and the impression, so that their list
        // can be compared whole.
        Notifications failures({"com.zivire.mt.ad.present.fail.did", "com.zivire.ad.adapter.present.fail.did"});
        loaded.content->adController()->present();
        ASSERT_TRUE(adstest::waitUntil([&] { return notifications.count(kTell) == 1; }));
        settle();
        EXPECT_EQ(notifications.count(kImpression), 0u) << "not at the tell";
        clock->advance(0.5);
        settle();
        // At 0.5 s the failure falls well inside the 2 s of grace, so the impression still waiting
        // must be dropped.
        if (c.failsToPresent) loaded.events->didFailToPresentWithError(platform::Error::withDescription("network.ads", 3, "No window."));
        settle();
        // The adapter's own error reaches the ad's delegate and the impression decision unchanged.
        ASSERT_TRUE(adstest::waitUntil([&] { return failures.all().size() == (c.failsToPresent ? 2u : 0u); }));
        if (c.failsToPresent) expectPresentationFailures(failures, loaded.content, "network.ads", 3, "No window.");
        // 0.5 + 1.4 = 1.9 s, just short of the 2 s, so even a presentation without failure has no
        // impression yet.
        clock->advance(1.4);
        settle();
        EXPECT_EQ(notifications.count(kImpression), 0u) << "not before the grace time has passed";
        // 1.9 + 0.2 = 2.1 s, past the grace time: one impression without a failure, none after
        // one.
        clock->advance(0.2);
        settle();
        EXPECT_EQ(notifications.count(kImpression), c.impressions);
        // Five more seconds show that the result is final. No second impression follows the first,
        // and a suppressed one does not turn up late.
        clock->advance(5);
        settle();
        EXPECT_EQ(notifications.count(kImpression), c.impressions);
    }
    GADSettings::sharedInstance()->resetToDefaults();
    GADSettings::sharedInstance()->flush();
}

// Two reports of a click always give two adapter click notices. The ad's own click notice is held
// to one by three of the renderers, while the rewarded renderer passes on both.
TEST(FullScreenRenderer, ClicksCountOnceExceptForTheRewardedRenderer) {
    const std::pair<const char*, size_t> cases[] = {
        {"GADRTBMediationInterstitialAdRenderer", 1},
        {"GADRTBMediationRewardBasedVideoAdRenderer", 1},
        {"GADMediationAppOpenAdRenderer", 1},
        {"GADMediationRewardedAdRenderer", 2},
    };
    for (const auto& [renderer, clicks] : cases) {
        SCOPED_TRACE(renderer);
        resetScript(Answer::Ad);
        RenderAnswers answers;
        Loaded loaded = load(renderer, configuration(), answers);
        ASSERT_NE(loaded.events, nullptr);
        Notifications notifications({"com.zivire.ad.adapter-click.did", "com.zivire.ad.click.did"});
        loaded.events->reportClick();
        loaded.events->reportClick();
        // The counts are read without a wait, so both kinds of notice must have been posted by the
        // time reportClick() returns.
        EXPECT_EQ(notifications.count("com.zivire.ad.adapter-click.did"), 2u);
        EXPECT_EQ(notifications.count("com.zivire.ad.click.did"), clicks);
    }
}

// The same six reports go to each renderer, and the notices must come in the order of the reports.
// They give six notices for the RTB rewarded renderer, seven for the rewarded one, whose first
// report also records the impression, and three for the interstitial.
TEST(FullScreenRenderer, RewardedReportsBecomeRewardAndVideoEvents) {
    struct Case {
        const char* renderer;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"GADRTBMediationRewardBasedVideoAdRenderer",
         {"com.zivire.mt.ad.present.will", "com.zivire.mt.rewarded-video.start.did",
          "com.zivire.mt.rewarded-video.complete.did", "com.zivire.mt.reward.grant.did",
          "com.zivire.mt.presenter.dismiss.will", "com.zivire.mt.presenter.dismiss.did"}},
        {"GADMediationRewardedAdRenderer",
         {"com.zivire.ad.one-pixel-impression.did", "com.zivire.mt.ad.present.will",
          "com.zivire.mt.rewarded-video.start.did", "com.zivire.mt.rewarded-video.complete.did",
          "com.zivire.mt.reward.grant.did", "com.zivire.mt.presenter.dismiss.will", "com.zivire.mt.presenter.dismiss.did"}},
        // Interstitials have no reward: their reward and video reports post nothing.
        {"GADRTBMediationInterstitialAdRenderer",
         {"com.zivire.mt.ad.present.will", "com.zivire.mt.presenter.dismiss.will", "com.zivire.mt.presenter.dismiss.did"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer);
        resetScript(Answer::Ad);
        RenderAnswers answers;
        Loaded loaded = load(c.renderer, configuration(), answers);
        // The cast must succeed for the interstitial too. Its delegate takes the reward and video
        // reports, which is how the test can show that they post nothing.
        auto events = std::dynamic_pointer_cast<GADMediationRewardedAdEventDelegate>(loaded.events);
        ASSERT_NE(events, nullptr);
        // The application's verification strings, set on the ad after it loaded, go with the grant.
        loaded.content->setServerSideVerificationOptions(GADServerSideVerificationOptions{"user-7", "gems"});
        // The observed names are the same in each case, so a notice that a renderer should not
        // post, such as an impression from the RTB rewarded one, would show up in its list.
        Notifications notifications({"com.zivire.ad.one-pixel-impression.did", "com.zivire.mt.ad.present.will",
                                     "com.zivire.mt.rewarded-video.start.did", "com.zivire.mt.rewarded-video.complete.did",
                                     "com.zivire.mt.reward.grant.did", "com.zivire.mt.presenter.dismiss.will",
                                     "com.zivire.mt.presenter.dismiss.did"});
        events->willPresentFullScreenView();
        events->didStartVideo();
        events->didEndVideo();
        events->didRewardUser();
        events->willDismissFullScreenView();
        events->didDismissFullScreenView();
        // The wait accepts more notices than expected, so that a surplus is shown by the
        // comparison below and not as a timeout.
        ASSERT_TRUE(adstest::waitUntil([&] { return notifications.names().size() >= c.expected.size(); }));
        EXPECT_EQ(notifications.names(), c.expected);
        for (const GADNotification& notification : notifications.all()) {
            // The interstitial case has no grant, so for it the loop checks nothing further.
            if (notification.name != "com.zivire.mt.reward.grant.did") continue;
            // The reward comes from the configuration's "rewards" and the two strings from the
            // content's options. As the options were set after the load, the grant must read them
            // from the ad and not from what was known when loading.
            GADRewardInfo info = GADRewardInfo::fromNotification(notification);
            ASSERT_NE(info.reward, nullptr);
            EXPECT_EQ(info.reward->type(), "coins");
            EXPECT_EQ(info.reward->amountString(), "5");
            EXPECT_EQ(info.userID, std::optional<std::string>("user-7"));
            EXPECT_EQ(info.customRewardString, std::optional<std::string>("gems"));
        }
    }
}
