// Bidding banners: the adapter's view inside the SDK's banner, and the adapter's reports.

#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "TestMediationClasses.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/registry/GADMediationCredentials.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/mediation/render/GADRTBMediationRenderer.h"
#include "ads/render/views/GADFluidContainerAdView.h"
#include "ads/render/views/GADSizedAdView.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIView.h"

using platform::Value;
using namespace mediationtest;

namespace {

// One size as the configuration writes it: size(320, 50) is {"width": 320, "height": 50}.
Value size(int64_t width, int64_t height) { return Value::dictionary({{"width", Value(width)}, {"height", Value(height)}}); }

// A complete configuration that renders; tests change single keys of their copy, so each
// difference in outcome goes back to that key.
Value::Dictionary bannerConfiguration(const char* adapter = "TestBiddingAdapter") {
    return {{"adapters", Value::array({Value(adapter)})},
            {"data", Value::dictionary({{"app_id", "network-app"}})},
            {"bid_response", Value("bid-1")},
            {"ad_sizes", Value::array({size(320, 50)})},
            {"container_sizes", Value::array({size(320, 50)})}};
}

// Registers the test classes and the renderers on each call, so no test relies on another having
// run first. The renderer is then made by class name from the shared registry, and its outcome
// arrives in answers, which has to outlive the request.
std::shared_ptr<GADAdRendering> render(const Value::Dictionary& configuration, RenderAnswers& answers) {
    registerTestClasses();
    GADRegisterMediationRenderers();
    auto renderer = std::dynamic_pointer_cast<GADAdRendering>(
        platform::ClassRegistry::shared().create("GADRTBMediationBannerAdRenderer"));
    renderer->renderWithServerTransaction(makeTransaction(), configuration, answers.completion());
    return renderer;
}

// Takes the script lock itself and turns the script's weak reference into a strong one. The result
// is null when there is no delegate or it is already gone; otherwise it stays alive as long as the
// caller holds it.
std::shared_ptr<GADMediationAdEventDelegate> delegate() {
    std::lock_guard guard(scriptLock());
    return script().delegate.lock();
}

}  // namespace

TEST(BiddingBannerRenderer, ShowsTheAdaptersViewInsideTheBanner) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    auto renderer = render(bannerConfiguration(), answers);
    // The answer may arrive later than the call, so nothing is read from answers before this wait
    // succeeds.
    ASSERT_TRUE(answers.waitForCount(1));
    ASSERT_TRUE(answers.ads(0).has_value());
    EXPECT_FALSE(answers.errors(0).has_value());
    EXPECT_EQ(answers.metadata(0).adNetworkClassName, "TestBiddingAdapter");
    auto banner = std::dynamic_pointer_cast<GADBannerAd>(answers.ads(0)->at(0));
    ASSERT_NE(banner, nullptr);
    auto container = std::dynamic_pointer_cast<GADFluidContainerAdView>(banner->adView());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->frame().size.width, 320);
    EXPECT_EQ(container->frame().size.height, 50);
    // The container's first child is the sized view; the container has the served size of 320 x
    // 50.
    auto sized = std::dynamic_pointer_cast<GADSizedAdView>(container->subviews().at(0));
    ASSERT_NE(sized, nullptr);

    // What the adapter was handed is read under the lock that guards the script, held here until
    // the end of the test.
    std::lock_guard guard(scriptLock());
    EXPECT_EQ(script().lastSelector, "loadBannerForAdConfiguration:completionHandler:");
    auto configuration = std::dynamic_pointer_cast<GADMediationBannerAdConfiguration>(script().lastConfiguration);
    ASSERT_NE(configuration, nullptr);
    // The credentials carry the banner format, 0, and the settings from the "data" key.
    EXPECT_EQ(configuration->credentials()->format(), 0);
    EXPECT_EQ(configuration->credentials()->settings(), (Value::Dictionary{{"app_id", Value("network-app")}}));
    EXPECT_EQ(configuration->bidResponse(), "bid-1");
    EXPECT_EQ(configuration->extras(), biddingExtras());
    EXPECT_EQ(configuration->adSize().size.width, 320);
    // The adapter is given the banner's own provider, so both find the same controller even if it
    // is set later.
    EXPECT_EQ(configuration->viewControllerProvider(), banner->rootViewControllerProvider());
    // Read directly and not through delegate(), which would take the lock already held here.
    EXPECT_NE(script().delegate.lock(), nullptr);
}

TEST(BiddingBannerRenderer, TheContainerTakesTheAdaptersHeightOnlyWhenAsked) {
    struct Case {
        std::optional<bool> thirdPartyHeight;
        double height;
    };
    // The served container is 320 x 100; the adapter's view is 320 x 50.
    const Case cases[] = {{std::nullopt, 100}, {false, 100}, {true, 50}};
    // Only the height is in question: the width stays 320 in each case, and an absent key has to
    // act like false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thirdPartyHeight ? (*c.thirdPartyHeight ? "true" : "false") : "absent");
        resetScript(Answer::Ad);
        auto configuration = bannerConfiguration();
        configuration["container_sizes"] = Value::array({size(320, 100)});
        // Left out entirely when unset, which makes the absent case different from an explicit
        // false.
        if (c.thirdPartyHeight) configuration["use_third_party_container_height"] = Value(*c.thirdPartyHeight);
        RenderAnswers answers;
        auto renderer = render(configuration, answers);
        ASSERT_TRUE(answers.waitForCount(1));
        ASSERT_TRUE(answers.ads(0).has_value());
        auto banner = std::dynamic_pointer_cast<GADBannerAd>(answers.ads(0)->at(0));
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->adView()->frame().size.width, 320);
        EXPECT_EQ(banner->adView()->frame().size.height, c.height);
    }
}

TEST(BiddingBannerRenderer, AnInstanceTheRequestKeptIsUsedOnlyWhenItIsAMediationAdapter) {
    // Renderer and configuration are the same in both calls, so the last argument alone turns the
    // answer from asked to not asked.
    EXPECT_TRUE(rendererAskedTheKeptInstance("GADRTBMediationBannerAdRenderer", bannerConfiguration("TestKeptBiddingAdapter"),
                                             false));
    EXPECT_FALSE(rendererAskedTheKeptInstance("GADRTBMediationBannerAdRenderer", bannerConfiguration("TestKeptBiddingAdapter"),
                                              true));
}

TEST(BiddingBannerRenderer, FailuresAnswerWithTheirError) {
    struct Case {
        const char* name;
        Answer answer;
        Value::Dictionary configuration;
        std::string domain;
        int64_t code;
        std::string description;
    };
    // The first two fail at the adapter's answer: its own error is passed on unchanged, and an
    // answer with neither ad nor error gets one from the SDK. The other two fail earlier and share
    // code 8, but the text tells them apart: a name that no class has is listed in the message,
    // while a class that yields no instance gets the shorter text.
    const Case cases[] = {
        {"adapter error", Answer::Error, bannerConfiguration(), "com.test.network", 7, "No fill from network."},
        {"neither ad nor error", Answer::Neither, bannerConfiguration(), "com.zivire.vorov.internal", 1,
         "Invalid mediation view."},
        {"no adapter", Answer::Ad, bannerConfiguration("NoSuchAdapter"), "com.zivire.vorov", 8,
         "Cannot find an ad network adapter with the name(s): NoSuchAdapter. Remember to link all required ad network "
         "adapters and SDKs, and set -ObjC in the 'Other Linker Flags' setting of your build target."},
        {"no adapter instance", Answer::Ad, bannerConfiguration("TestUninstantiableBiddingAdapter"), "com.zivire.vorov", 8,
         "Request Error: Cannot find an ad network adapter for mediation."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is shared by all cases, so it is set anew before each one.
        resetScript(c.answer);
        RenderAnswers answers;
        auto renderer = render(c.configuration, answers);
        ASSERT_TRUE(answers.waitForCount(1));
        EXPECT_FALSE(answers.ads(0).has_value());
        ASSERT_TRUE(answers.errors(0).has_value());
        // A failure is answered with exactly one error and no ads.
        ASSERT_EQ(answers.errors(0)->size(), 1u);
        EXPECT_EQ(answers.errors(0)->at(0).domain(), c.domain);
        EXPECT_EQ(answers.errors(0)->at(0).code(), c.code);
        EXPECT_EQ(answers.errors(0)->at(0).localizedDescription(), c.description);
        // After a failure no delegate is left that an adapter could send events to.
        EXPECT_EQ(delegate(), nullptr);
    }
}

// Each reported click posts the adapter click, but the ad click is posted once. Traced: the
// impression gives one notification, the first click two, the second click one and the full screen
// view one, five in all. The view adds no click here because one was already counted.
TEST(BiddingBannerRenderer, ClicksCountOnceAndAFullScreenViewCountsAsTheClick) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    auto renderer = render(bannerConfiguration(), answers);
    ASSERT_TRUE(answers.waitForCount(1));
    auto events = delegate();
    ASSERT_NE(events, nullptr);
    // Starts listening after rendering, so only what the events below cause is recorded.
    Notifications notifications({"com.zivire.ad.adapter-click.did", "com.zivire.ad.click.did",
                                 "com.zivire.mt.ad.present.will", "com.zivire.ad.mediation-adapter.impression.did"});
    events->reportImpression();
    events->reportClick();
    events->reportClick();
    events->willPresentFullScreenView();
    // Waits for the notification that is expected last; the ones before it have then been posted
    // too.
    ASSERT_TRUE(adstest::waitUntil([&] { return notifications.count("com.zivire.mt.ad.present.will") == 1; }));
    EXPECT_EQ(notifications.names(),
              (std::vector<std::string>{"com.zivire.ad.mediation-adapter.impression.did", "com.zivire.ad.adapter-click.did",
                                        "com.zivire.ad.click.did", "com.zivire.ad.adapter-click.did",
                                        "com.zivire.mt.ad.present.will"}));
    const auto all = notifications.all();
    // Index 2 is the ad click in the order checked above, and its object is the banner that was
    // answered.
    EXPECT_EQ(all.at(2).userInfo.at("sc"), Value(true));
    EXPECT_EQ(all.at(2).object, answers.ads(0)->at(0));
}

TEST(BiddingBannerRenderer, APresentedFullScreenViewAloneIsTheBannersOneClick) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    auto renderer = render(bannerConfiguration(), answers);
    ASSERT_TRUE(answers.waitForCount(1));
    Notifications notifications({"com.zivire.ad.click.did"});
    // No click was reported before, so the first view counts as one; the second view finds it
    // counted and adds none.
    delegate()->willPresentFullScreenView();
    delegate()->willPresentFullScreenView();
    ASSERT_TRUE(adstest::waitUntil([&] { return notifications.count("com.zivire.ad.click.did") == 1; }));
    // Repeats the count because the wait above is already satisfied at the first notification.
    EXPECT_EQ(notifications.count("com.zivire.ad.click.did"), 1u);
}

TEST(BiddingBannerRenderer, ContainerSizeChangesReachABannerThatCanResize) {
    // The second round is the counterpart: with the same frame change, an adapter that cannot
    // resize must hear nothing.
    for (bool changesSize : {true, false}) {
        SCOPED_TRACE(changesSize);
        resetScript(Answer::Ad);
        {
            std::lock_guard guard(scriptLock());
            script().changesSize = changesSize;
        }
        RenderAnswers answers;
        auto renderer = render(bannerConfiguration(), answers);
        ASSERT_TRUE(answers.waitForCount(1));
        auto banner = std::dynamic_pointer_cast<GADBannerAd>(answers.ads(0)->at(0));
        auto sized = std::dynamic_pointer_cast<GADSizedAdView>(banner->adView()->subviews().at(0));
        ASSERT_NE(sized, nullptr);
        banner->adView()->setFrame(platform::CGRectMake(0, 0, 300, 250));
        // Layout is run by hand, as setting the frame alone need not do it at once. The lock is
        // taken only afterwards, because the size change is recorded during this step.
        banner->adView()->layoutSubviews();
        std::lock_guard guard(scriptLock());
        if (!changesSize) {
            EXPECT_TRUE(script().sizeChanges.empty());
            continue;
        }
        // The sized view takes the container's new size of 300 x 250, and the adapter hears of it
        // exactly once, with the same numbers.
        EXPECT_EQ(sized->contentSize().width, 300);
        EXPECT_EQ(sized->contentSize().height, 250);
        ASSERT_EQ(script().sizeChanges.size(), 1u);
        EXPECT_EQ(script().sizeChanges[0].size.width, 300);
        EXPECT_EQ(script().sizeChanges[0].size.height, 250);
        EXPECT_EQ(script().sizeChanges[0].flags, 0u);
    }
}

TEST(BiddingBannerRenderer, ReportsAfterTheBannerIsGonePostNothing) {
    resetScript(Answer::Ad);
    // Declared outside the block so that this reference outlives the ad.
    std::shared_ptr<GADMediationAdEventDelegate> events;
    {
        RenderAnswers answers;
        auto renderer = render(bannerConfiguration(), answers);
        ASSERT_TRUE(answers.waitForCount(1));
        events = delegate();
        // Drops the answered ad; the end of the block releases the local renderer reference as
        // well.
        answers.clear();
    }
    // The banner ad owned the renderer; the test's reference keeps it alive past the ad.
    auto renderer = std::dynamic_pointer_cast<GADRTBMediationRenderer>(events);
    ASSERT_NE(renderer, nullptr);
    resetScript();
    // Polled, since the ad may be released a little later than the answers. The check below means
    // something only once the ad is really gone.
    EXPECT_TRUE(adstest::waitUntil([&] { return renderer->adContent() == nullptr; }));
    Notifications notifications({"com.zivire.ad.click.did", "com.zivire.ad.adapter-click.did"});
    // The delegate is still a valid object, so the call itself must be harmless; without an ad it
    // posts neither the ad click nor the adapter click.
    events->reportClick();
    EXPECT_TRUE(notifications.names().empty());
}
