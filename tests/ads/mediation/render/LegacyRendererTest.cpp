// Renderers of legacy adapters: the connector callbacks and what they become.

#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "TestMediationClasses.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIView.h"

using platform::Value;
using namespace mediationtest;

namespace {

// The two ad sizes are there to be chosen between: 320 by 50 also stands in "container_sizes", 300
// by 250 does not. The publisher id is placed inside "data", where the connector must find it both
// as the id and as part of the credentials.
Value::Dictionary legacyConfiguration() {
    return {{"adapters", Value::array({Value("TestLegacyAdapter")})},
            {"data", Value::dictionary({{"pubid", "pub-1"}})},
            {"test_mode_enabled", Value(true)},
            {"ad_sizes", Value::array({Value::dictionary({{"width", Value(int64_t{320})}, {"height", Value(int64_t{50})}}),
                                       Value::dictionary({{"width", Value(int64_t{300})}, {"height", Value(int64_t{250})}})})},
            {"container_sizes",
             Value::array({Value::dictionary({{"width", Value(int64_t{320})}, {"height", Value(int64_t{50})}})})}};
}

// Starts the render without waiting for its answer, as some tests look at a request that stays
// open. The caller must hold the returned renderer for as long as it uses the connector, and wait
// on answers before reading them.
std::shared_ptr<GADAdRendering> render(const char* rendererClass, RenderAnswers& answers) {
    return renderWith(rendererClass, legacyConfiguration(), answers);
}

// The connector the adapter was given, or null when there is none yet or it has gone. The lock is
// released on return, so the callbacks the tests make through it run without the lock held.
std::shared_ptr<GADMAdNetworkConnector> connector() {
    std::lock_guard guard(scriptLock());
    return script().connector.lock();
}

}  // namespace

// Asks one connector again and again while the application's values change. It was made before the
// changes, so it must look the values up when asked and not keep those from the start of the
// request.
TEST(LegacyRenderer, ConnectorAnswersTheRequestValues) {
    // An adapter that does not answer keeps the request open. That is why the test waits for the
    // connector to appear and not for an answer.
    resetScript(Answer::Never);
    RenderAnswers answers;
    auto renderer = render("GADMediationBannerAdRenderer", answers);
    ASSERT_TRUE(adstest::waitUntil([] { return connector() != nullptr; }));
    auto request = connector();
    EXPECT_EQ(request->publisherId(), "pub-1");
    EXPECT_EQ(request->credentials(), (Value::Dictionary{{"pubid", Value("pub-1")}}));
    EXPECT_TRUE(request->testMode());

    // The application's volume, held to 0 to 1, and its mute, as they are when asked.
    struct Case {
        float applicationVolume;
        bool muted;
        float adVolume;
    };
    // 1.5 is cut to 1.0 and -0.5 raised to 0.0, while 0.25 passes as it is. The last row also
    // leaves the shared volume at 1 and unmuted.
    const Case cases[] = {{0.25f, false, 0.25f}, {1.5f, true, 1.0f}, {-0.5f, false, 0.0f}, {1.0f, false, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.applicationVolume);
        GADMobileAds::sharedInstance().setApplicationVolume(c.applicationVolume);
        GADMobileAds::sharedInstance().setApplicationMuted(c.muted);
        EXPECT_EQ(request->adVolume(), c.adVolume);
        EXPECT_EQ(request->adMuted(), c.muted);
    }

    // The application's request configuration, with the settings' rating ahead of its own.
    GADRequestConfiguration& configuration = GADMobileAds::sharedInstance().requestConfiguration();
    configuration.setMaxAdContentRating(std::string("T"));
    configuration.setTagForChildDirectedTreatment(true);
    configuration.setTagForUnderAgeOfConsent(false);
    EXPECT_EQ(request->maxAdContentRating(), "T");
    EXPECT_EQ(request->childDirectedTreatment(), Value(true));
    // A tag set to false is answered as false, which is not the same as a tag that was not set;
    // that one gives no value, as the end of the test shows.
    EXPECT_EQ(request->underAgeOfConsent(), Value(false));
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"max_ad_content_rating", Value("MA")}});
    GADSettings::sharedInstance()->flush();
    // The application's own rating is still "T" here, so "MA" can come just from the settings.
    EXPECT_EQ(request->maxAdContentRating(), "MA");
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"max_ad_content_rating", Value("")}});
    GADSettings::sharedInstance()->flush();
    // The request configuration is shared by the whole process, so its values are cleared again.
    // This also shows what a connector answers when nothing is set.
    configuration.setMaxAdContentRating(std::nullopt);
    configuration.setTagForChildDirectedTreatment(std::nullopt);
    configuration.setTagForUnderAgeOfConsent(std::nullopt);
    EXPECT_EQ(request->maxAdContentRating(), std::nullopt);
    EXPECT_EQ(request->childDirectedTreatment(), std::nullopt);
}

// Once the banner has been handed over, a failure can no longer become the answer to the request.
// It is turned into an invalidation notice about the loaded banner.
TEST(LegacyRenderer, BannerFailureAfterItsLoadAnswersOnceAndInvalidates) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    auto renderer = render("GADMediationBannerAdRenderer", answers);
    ASSERT_TRUE(answers.waitForCount(1));
    ASSERT_TRUE(answers.ads(0).has_value());
    auto banner = std::dynamic_pointer_cast<GADBannerAd>(answers.ads(0)->at(0));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(answers.metadata(0).adNetworkClassName, "TestLegacyAdapter");
    Notifications notifications({"com.zivire.ad.invalidated"});
    // The first failure comes without an error and the second with one. Both post a notice, so the
    // error is not needed for the invalidation, and a repeated failure is not held back.
    connector()->adapterDidFailAd(legacyAdapter(), std::nullopt);
    connector()->adapterDidFailAd(legacyAdapter(), platform::Error("com.test.network", 3));
    EXPECT_EQ(answers.count(), 1u);
    EXPECT_EQ(notifications.count("com.zivire.ad.invalidated"), 2u);
    EXPECT_EQ(notifications.all().at(0).object, banner);
}

// An adapter may deliver a new view for a banner that is already loaded. The request is not
// answered a second time; the existing ad takes the view and posts a refresh.
TEST(LegacyRenderer, ASecondBannerViewRefreshesInPlace) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    auto renderer = render("GADMediationBannerAdRenderer", answers);
    ASSERT_TRUE(answers.waitForCount(1));
    Notifications notifications({"com.zivire.mediation-banner.refresh.did"});
    auto second = platform::UIView::make<platform::UIView>(platform::CGRectMake(0, 0, 320, 50));
    connector()->adapterDidReceiveAdView(legacyAdapter(), second);
    EXPECT_EQ(answers.count(), 1u);
    EXPECT_EQ(notifications.count("com.zivire.mediation-banner.refresh.did"), 1u);
    // The new view was made without a parent, so a superview here means that it was put in place,
    // and not merely noted.
    EXPECT_NE(second->superview(), nullptr);
}

// Five callbacks give six notices, because the click posts two: the adapter's click and then the
// ad's own. Leaving the application afterwards adds just its own notice, as the click has been
// counted by then.
TEST(LegacyRenderer, BannerClicksCountOnceAndModalsPostTheirScreenEvents) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    auto renderer = render("GADMediationBannerAdRenderer", answers);
    ASSERT_TRUE(answers.waitForCount(1));
    Notifications notifications({"com.zivire.ad.click.did", "com.zivire.ad.adapter-click.did",
                                 "com.zivire.mt.ad.present.will", "com.zivire.mt.ad.application-leave.will",
                                 "com.zivire.mt.presenter.dismiss.will", "com.zivire.mt.presenter.dismiss.did"});
    connector()->adapterDidGetAdClick(legacyAdapter());
    connector()->adapterWillPresentFullScreenModal(legacyAdapter());
    connector()->adapterWillLeaveApplication(legacyAdapter());
    connector()->adapterWillDismissFullScreenModal(legacyAdapter());
    connector()->adapterDidDismissFullScreenModal(legacyAdapter());
    ASSERT_TRUE(adstest::waitUntil([&] { return notifications.names().size() == 6; }));
    EXPECT_EQ(notifications.names(),
              (std::vector<std::string>{"com.zivire.ad.adapter-click.did", "com.zivire.ad.click.did",
                                        "com.zivire.mt.ad.present.will", "com.zivire.mt.ad.application-leave.will",
                                        "com.zivire.mt.presenter.dismiss.will", "com.zivire.mt.presenter.dismiss.did"}));
    for (const GADNotification& notification : notifications.all()) {
        SCOPED_TRACE(notification.name);
        // The notices must name the ad that was handed to the request, since their observers tell
        // ads apart by it.
        EXPECT_EQ(notification.object, answers.ads(0)->at(0));
        if (notification.name == "com.zivire.ad.click.did") EXPECT_EQ(notification.userInfo.at("sc"), Value(true));
    }
    std::lock_guard guard(scriptLock());
    // The adapter was asked for 320 by 50, the first of the two configured sizes and the one the
    // container also lists.
    ASSERT_TRUE(script().bannerSize);
    EXPECT_EQ(script().bannerSize->size.width, 320);
    EXPECT_EQ(script().bannerSize->size.height, 50);
}

// Four combinations: two renderers with two kinds of failed answer. An adapter's error keeps its
// domain and code 7, and a failure without an error gets the internal domain and code 1, so both
// formats follow the same rule as the bidding renderers.
TEST(LegacyRenderer, FailuresBeforeTheLoadAnswerWithTheirError) {
    const std::pair<Answer, std::pair<std::string, int64_t>> cases[] = {
        {Answer::Error, {"com.test.network", 7}},
        {Answer::Neither, {"com.zivire.vorov.internal", 1}},
    };
    for (const char* rendererClass : {"GADMediationBannerAdRenderer", "GADMediationInterstitialAdRenderer"}) {
        for (const auto& [answer, error] : cases) {
            SCOPED_TRACE(rendererClass);
            resetScript(answer);
            RenderAnswers answers;
            auto renderer = render(rendererClass, answers);
            ASSERT_TRUE(answers.waitForCount(1));
            EXPECT_FALSE(answers.ads(0).has_value());
            ASSERT_TRUE(answers.errors(0).has_value());
            EXPECT_EQ(answers.errors(0)->at(0).domain(), error.first);
            EXPECT_EQ(answers.errors(0)->at(0).code(), error.second);
        }
    }
}

// Takes a loaded interstitial through its whole life on screen, and then sends it a late failure
// and a second load report.
TEST(LegacyRenderer, InterstitialLoadsPresentsAndReportsItsScreen) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    auto renderer = render("GADMediationInterstitialAdRenderer", answers);
    ASSERT_TRUE(answers.waitForCount(1));
    auto content = std::dynamic_pointer_cast<GADFullScreenAdContent>(answers.ads(0)->at(0));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->adFormat(), 1);
    Notifications notifications({"com.zivire.ad.one-pixel-impression.did", "com.zivire.mt.ad.present.will",
                                 "com.zivire.mt.presenter.dismiss.will", "com.zivire.mt.presenter.dismiss.did",
                                 "com.zivire.ad.invalidated", "com.zivire.ad.click.did", "com.zivire.ad.adapter-click.did",
                                 "com.zivire.mt.ad.application-leave.will"});
    content->adController()->present();
    connector()->adapterWillPresentInterstitial(legacyAdapter());
    // Leaving the application comes before the click here, the reverse of the banner test. The
    // leave therefore counts as the ad's click, and its click notice stands ahead of the leave in
    // the list. The click report after it adds just the adapter's click notice.
    connector()->adapterWillLeaveApplication(legacyAdapter());
    connector()->adapterDidGetAdClick(legacyAdapter());
    connector()->adapterWillDismissInterstitial(legacyAdapter());
    connector()->adapterDidDismissInterstitial(legacyAdapter());
    connector()->adapterDidFailAd(legacyAdapter(), std::nullopt);
    // A second load report has no effect: it posts none of the observed notices, and the answer
    // count below stays at 1. The failure before it gives the invalidation at the end of the list.
    connector()->adapterDidReceiveInterstitial(legacyAdapter());
    ASSERT_TRUE(adstest::waitUntil([&] { return notifications.names().size() == 8; }));
    EXPECT_EQ(notifications.names(),
              (std::vector<std::string>{"com.zivire.ad.one-pixel-impression.did", "com.zivire.mt.ad.present.will",
                                        "com.zivire.ad.click.did", "com.zivire.mt.ad.application-leave.will",
                                        "com.zivire.ad.adapter-click.did", "com.zivire.mt.presenter.dismiss.will",
                                        "com.zivire.mt.presenter.dismiss.did", "com.zivire.ad.invalidated"}));
    for (const GADNotification& notification : notifications.all()) {
        SCOPED_TRACE(notification.name);
        EXPECT_EQ(notification.object, content);
        if (notification.name == "com.zivire.ad.click.did") EXPECT_EQ(notification.userInfo.at("sc"), Value(true));
    }
    EXPECT_EQ(answers.count(), 1u);
    std::lock_guard guard(scriptLock());
    // The present went through the ad's controller and reached the adapter a single time. The
    // reports sent through the connector do not ask the adapter to present again.
    EXPECT_EQ(script().presents, 1);
}

// The banner callbacks are sent to an interstitial renderer. The first two are logged with the
// same text, which names the adapter and the renderer but not the callback; the third is logged as
// deprecated.
TEST(LegacyRenderer, CallbacksOfAnotherFormatAreLoggedNotActedOn) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    auto renderer = render("GADMediationInterstitialAdRenderer", answers);
    ASSERT_TRUE(answers.waitForCount(1));
    // Created after the load, so that just the events of the three calls below are in its list.
    ErrorEvents events;
    // A null view will do, as this renderer logs the callback and does not use the view.
    connector()->adapterDidReceiveAdView(legacyAdapter(), nullptr);
    connector()->adapterWillPresentFullScreenModal(legacyAdapter());
    connector()->adapterClickDidOccurInBanner(legacyAdapter(), nullptr);
    EXPECT_EQ(events.messages(),
              (std::vector<std::string>{
                  "Adapter calling banner callback. Adapter: TestLegacyAdapter, Renderer: GADMediationInterstitialAdRenderer.",
                  "Adapter calling banner callback. Adapter: TestLegacyAdapter, Renderer: GADMediationInterstitialAdRenderer.",
                  "Mediation adapter TestLegacyAdapter is using deprecated API "
                  "-[GADMediatedAdRenderer adapter:clickDidOccurInBanner:]"}));
}

// A legacy adapter calls back through a connector that belongs to its renderer, so it has to be
// told when the renderer goes. The load fails here, which shows that the adapter is told even when
// no ad came of it.
TEST(LegacyRenderer, TheAdapterIsToldToStopWhenItsRendererGoes) {
    resetScript(Answer::Error);
    {
        // The block ends the renderer's life before the check. Locals go in reverse order, so the
        // renderer is released first, while the answers it reports to still exist.
        RenderAnswers answers;
        auto renderer = render("GADMediationBannerAdRenderer", answers);
        // Waiting for the answer makes sure that the adapter has been set up and has answered
        // before its renderer is released.
        ASSERT_TRUE(answers.waitForCount(1));
    }
    // Taken after the block, so that the renderer is not torn down while this thread holds the
    // script's lock.
    std::lock_guard guard(scriptLock());
    EXPECT_TRUE(script().stoppedBeingDelegate);
}
