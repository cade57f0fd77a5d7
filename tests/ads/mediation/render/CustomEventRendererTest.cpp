// Renderers of the deprecated custom events and what their custom events read.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "AdsTestEnvironment.h"
#include "TestMediationClasses.h"
#include "ads/core/app/GADApplication.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/mediation/render/GADCustomEventExtras.h"
#include "ads/mediation/render/GADCustomEventRequest.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIView.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;
using namespace mediationtest;

namespace {

// Builds the server configuration that the renderers in these tests are given, differing only in
// the class to create. The parameter and label under `data` are what the custom event later reads
// back. The order of `ad_sizes` matters: 320x50 stands before 300x250, and the banner test expects
// the event to be asked for 320x50.
Value::Dictionary customEventConfiguration(const char* className) {
    return {{"data", Value::dictionary({{"class_name", className}, {"parameter", "server-parameter"}, {"label", "L1"}})},
            {"ad_sizes", Value::array({Value::dictionary({{"width", Value(320)}, {"height", Value(50)}}),
                                       Value::dictionary({{"width", Value(300)}, {"height", Value(250)}})})}};
}

// Passed to `Notifications` to choose what is recorded. The tests compare the recorded names with
// exact sequences, so a name added here must also be added to the expected lists of the cases in
// which it is posted.
const std::vector<std::string> kAdEvents{"com.zivire.ad.click.did",           "com.zivire.ad.adapter-click.did",
                                         "com.zivire.mt.ad.present.will",     "com.zivire.mt.presenter.dismiss.will",
                                         "com.zivire.mt.presenter.dismiss.did", "com.zivire.mt.ad.application-leave.will"};

// Checks that every recorded event came from `ad` and that the click report says it was the SDK's.
void expectSentByWithClickMark(const Notifications& notifications, const std::shared_ptr<platform::Object>& ad) {
    // With nothing recorded the loop checks nothing, so callers compare the recorded names with a
    // non-empty list first.
    for (const GADNotification& notification : notifications.all()) {
        SCOPED_TRACE(notification.name);
        EXPECT_EQ(notification.object, ad);
        // Only the ad's own click report needs the mark; the adapter click is checked for its
        // sender alone.
        if (notification.name == "com.zivire.ad.click.did") EXPECT_EQ(notification.userInfo.at("sc"), Value(true));
    }
}

}  // namespace

TEST(CustomEventRequest, ExtrasOfTheLabelAndKeywords) {
    auto extras = std::make_shared<GADCustomEventExtras>();
    // Of the three calls this is the only one with both a dictionary and a label. The next has no
    // label and the one after no dictionary, and neither may add an entry or disturb what is
    // stored for L1.
    extras->setExtras(Value::Dictionary{{"color", Value("blue")}}, std::string("L1"));
    extras->setExtras(Value::Dictionary{{"ignored", Value(true)}}, std::nullopt);
    extras->setExtras(std::nullopt, std::string("L1"));
    auto request = std::make_shared<GADRequest>();
    request->registerAdNetworkExtras(extras);
    request->setKeywords(GADRequest::Strings{"radio", "jazz"});
    // The extras and keywords reach the custom event through the targeting made from the request,
    // so both are set before it is made.
    auto targeting = GADTargeting::make(request, std::string("unit"));

    const GADCustomEventRequest labelled(targeting, std::string("L1"));
    EXPECT_EQ(labelled.additionalParameters(), (Value::Dictionary{{"color", Value("blue")}}));
    EXPECT_EQ(labelled.userKeywords(), (std::vector<std::string>{"radio", "jazz"}));
    // A label without extras and a missing label both give no value at all, which is different
    // from an empty dictionary.
    EXPECT_EQ(GADCustomEventRequest(targeting, std::string("other")).additionalParameters(), std::nullopt);
    EXPECT_EQ(GADCustomEventRequest(targeting, std::nullopt).additionalParameters(), std::nullopt);
    // The SDK's test mode as it is when the request is made.
    for (bool testMode : {true, false}) {
        // The application object is shared by the whole process. Because false comes last in the
        // loop, test mode is off again when the test ends.
        GADApplication::sharedInstance()->setAppLevelTestMode(testMode);
        EXPECT_EQ(GADCustomEventRequest(targeting, std::string("L1")).isTesting(), testMode);
    }
    // The one entry is L1's: the two incomplete calls at the top left no trace.
    EXPECT_EQ(extras->allExtras().size(), 1u);
    extras->removeAllExtras();
    EXPECT_TRUE(extras->allExtras().empty());
}

TEST(CustomEventExtras, ExtrasWithoutALabelAreRefusedOnTheConsole) {
    // Has to exist before the extras are set, so that the refusal is written while the console is
    // being captured.
    adstest::SDKConsole console;
    GADCustomEventExtras extras;
    extras.setExtras(Value::Dictionary{{"color", Value("blue")}}, std::nullopt);
    EXPECT_TRUE(extras.allExtras().empty());
    std::vector<std::string> refusals;
    for (const std::string& line : console.lines()) {
        // Keeps unrelated console output out of the comparison. The whole list is compared, so a
        // refusal printed twice would fail as well.
        if (line.find("label") != std::string::npos) refusals.push_back(line);
    }
    EXPECT_EQ(refusals, (std::vector<std::string>{"error <Zivire> Must specify a label for extras."}));
}

TEST(CustomEventRenderer, EveryRenderTellsTheDeveloperItsProtocolIsDeprecated) {
    adstest::SDKConsole console;
    // The banner stands first and last on purpose: its second render must print the notice again,
    // which a notice given once per class would not do. Four renders therefore give four lines.
    const struct {
        const char* renderer;
        const char* className;
    } renders[] = {
        {"GADCustomEventBannerAdRenderer", "TestCustomEventBanner"},
        {"GADCustomEventInterstitialAdRenderer", "TestCustomEventInterstitial"},
        {"GADCustomEventNativeAdRenderer", "TestCustomEventNativeAd"},
        {"GADCustomEventBannerAdRenderer", "TestCustomEventBanner"},
    };
    for (const auto& r : renders) {
        resetScript(Answer::Ad);
        RenderAnswers answers;
        auto renderer = renderWith(r.renderer, customEventConfiguration(r.className), answers);
        // Waiting for each answer before starting the next render keeps the console lines in the
        // order of the table, which the comparison below depends on.
        ASSERT_TRUE(answers.waitForCount(1)) << r.renderer;
    }
    std::vector<std::string> lines;
    for (const std::string& line : console.lines()) {
        // Other console output is ignored; the remaining lines must match in number, order and
        // wording.
        if (line.find("deprecated") != std::string::npos) lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "error <Zivire> TestCustomEventBanner is utilizing the deprecated GADCustomEventBanner protocol. "
                         "Use GADMediationBannerAd and GADMediationAdapter instead.",
                         "error <Zivire> TestCustomEventInterstitial is utilizing the deprecated GADCustomEventInterstitial "
                         "protocol. Use GADMediationInterstitialAd and GADMediationAdapter instead.",
                         "error <Zivire> TestCustomEventNativeAd is utilizing the deprecated GADCustomEventNativeAd "
                         "protocol. Use GADMediationNativeAd and GADMediationAdapter instead.",
                         "error <Zivire> TestCustomEventBanner is utilizing the deprecated GADCustomEventBanner protocol. "
                         "Use GADMediationBannerAd and GADMediationAdapter instead.",
                     }));
}

TEST(CustomEventRenderer, BannerAnswersForEveryViewWithANewBanner) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    auto renderer = renderWith("GADCustomEventBannerAdRenderer", customEventConfiguration("TestCustomEventBanner"), answers);
    ASSERT_TRUE(answers.waitForCount(1));
    // The metadata names the adapter that stands for custom events in general, not the class from
    // the configuration.
    EXPECT_EQ(answers.metadata(0).adNetworkClassName, "GADMAdapterCustomEvents");
    std::shared_ptr<GADCustomEventBannerDelegate> delegate;
    GADCustomEventBanner* event = nullptr;
    {
        // The script is shared with the custom event, so it is read under its lock. The block ends
        // before the delegate is called, so the lock is not held during the callback.
        std::lock_guard guard(scriptLock());
        EXPECT_EQ(script().parameter, "server-parameter");
        EXPECT_EQ(script().label, "L1");
        ASSERT_NE(script().customEventRequest, nullptr);
        // The script refers to its delegate weakly, so this gives null once nothing else keeps the
        // delegate alive. The assertion after the block has to come before any use of the pointer.
        delegate = script().bannerDelegate.lock();
        event = script().bannerEvent;
    }
    ASSERT_NE(delegate, nullptr);
    // The scripted event has already delivered one view; this is a second one for the same load.
    // The count is read straight afterwards without waiting, so the answer must have been given by
    // the time the call returns.
    delegate->customEventBannerDidReceiveAd(*event, platform::UIView::make<platform::UIView>(platform::CGRectMake(0, 0, 320, 50)));
    ASSERT_EQ(answers.count(), 2u);
    auto first = std::dynamic_pointer_cast<GADBannerAd>(answers.ads(0)->at(0));
    auto second = std::dynamic_pointer_cast<GADBannerAd>(answers.ads(1)->at(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A later view gets an ad object of its own instead of being put into the one already handed
    // out.
    EXPECT_NE(first, second);
    std::lock_guard guard(scriptLock());
    ASSERT_TRUE(script().bannerSize);
    // Two sizes are configured, 320x50 and 300x250; the custom event is asked for the first.
    EXPECT_EQ(script().bannerSize->size.width, 320);
    EXPECT_EQ(script().bannerSize->size.height, 50);
}

TEST(CustomEventRenderer, BannerEventsBecomeTheAdsEventsWithOneClickReport) {
    using Call = void (*)(GADCustomEventBannerDelegate&, GADCustomEventBanner&);
    // None of these lambdas captures anything, so each converts to the plain function pointer
    // `Call` and can be listed in the table below.
    const Call clicked = [](GADCustomEventBannerDelegate& d, GADCustomEventBanner& e) { d.customEventBannerWasClicked(e); };
    const Call present = [](GADCustomEventBannerDelegate& d, GADCustomEventBanner& e) { d.customEventBannerWillPresentModal(e); };
    const Call willDismiss = [](GADCustomEventBannerDelegate& d, GADCustomEventBanner& e) {
        d.customEventBannerWillDismissModal(e);
    };
    const Call didDismiss = [](GADCustomEventBannerDelegate& d, GADCustomEventBanner& e) {
        d.customEventBannerDidDismissModal(e);
    };
    const Call leave = [](GADCustomEventBannerDelegate& d, GADCustomEventBanner& e) {
        d.customEventBannerWillLeaveApplication(e);
    };
    // The ad's click is reported once per load, by whichever interaction comes first. Two clicks
    // give three events: adapter click, ad click, then the adapter click alone. A modal shown
    // without a click reports the ad click before its own event, so four calls give five events
    // and the second showing adds only one. Leaving the application does the same, after which a
    // real click adds just the adapter click.
    const struct {
        const char* name;
        std::vector<Call> calls;
        std::vector<std::string> events;
    } cases[] = {
        {"clicked twice", {clicked, clicked},
         {"com.zivire.ad.adapter-click.did", "com.zivire.ad.click.did", "com.zivire.ad.adapter-click.did"}},
        {"a modal shown and closed", {present, willDismiss, didDismiss, present},
         {"com.zivire.ad.click.did", "com.zivire.mt.ad.present.will", "com.zivire.mt.presenter.dismiss.will",
          "com.zivire.mt.presenter.dismiss.did", "com.zivire.mt.ad.present.will"}},
        {"leaving the application", {leave, clicked},
         {"com.zivire.ad.click.did", "com.zivire.mt.ad.application-leave.will", "com.zivire.ad.adapter-click.did"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads a banner of its own, because the single click report would already be
        // used up on one that an earlier case had clicked.
        resetScript(Answer::Ad);
        RenderAnswers answers;
        auto renderer = renderWith("GADCustomEventBannerAdRenderer", customEventConfiguration("TestCustomEventBanner"), answers);
        ASSERT_TRUE(answers.waitForCount(1));
        ASSERT_TRUE(answers.ads(0).has_value());
        std::shared_ptr<GADCustomEventBannerDelegate> delegate;
        GADCustomEventBanner* event = nullptr;
        {
            std::lock_guard guard(scriptLock());
            delegate = script().bannerDelegate.lock();
            event = script().bannerEvent;
        }
        ASSERT_NE(delegate, nullptr);
        // Recording starts only after the load has been answered, so the list holds what the calls
        // below cause.
        Notifications notifications(kAdEvents);
        for (Call call : c.calls) call(*delegate, *event);
        // Waiting for at least the expected number lets a surplus event through to the exact
        // comparison, where it fails the test, instead of running into the timeout here.
        ASSERT_TRUE(adstest::waitUntil([&] { return notifications.names().size() >= c.events.size(); }, 5));
        EXPECT_EQ(notifications.names(), c.events);
        expectSentByWithClickMark(notifications, answers.ads(0)->at(0));
    }
}

TEST(CustomEventRenderer, ABannerEventWithoutAViewIsAnInvalidView) {
    // The scripted event gives no answer of its own, so the one counted below can only come from
    // the call this test makes.
    resetScript(Answer::Never);
    RenderAnswers answers;
    auto renderer = renderWith("GADCustomEventBannerAdRenderer", customEventConfiguration("TestCustomEventBanner"), answers);
    std::shared_ptr<GADCustomEventBannerDelegate> delegate;
    // There is no answer to wait for in this script, so the test polls until the custom event has
    // been created and given its delegate. The pointer taken by the predicate then stays in
    // `delegate`.
    ASSERT_TRUE(adstest::waitUntil([&] {
        std::lock_guard guard(scriptLock());
        delegate = script().bannerDelegate.lock();
        return delegate != nullptr;
    }));
    GADCustomEventBanner* event = nullptr;
    {
        std::lock_guard guard(scriptLock());
        event = script().bannerEvent;
    }
    // The event itself is valid and only the view is missing. That must settle the load as a
    // failure before the call returns, since the count is checked without waiting.
    delegate->customEventBannerDidReceiveAd(*event, nullptr);
    ASSERT_EQ(answers.count(), 1u);
    EXPECT_FALSE(answers.ads(0).has_value());
    // Asserted, not just expected, because the lines below dereference the errors.
    ASSERT_TRUE(answers.errors(0).has_value());
    EXPECT_EQ(answers.errors(0)->at(0).domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(answers.errors(0)->at(0).code(), 1);
    EXPECT_EQ(answers.errors(0)->at(0).localizedDescription(), "Invalid mediation view.");
}

TEST(CustomEventRenderer, InterstitialDecidesOnceAndInvalidatesOnALateFailure) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    auto renderer =
        renderWith("GADCustomEventInterstitialAdRenderer", customEventConfiguration("TestCustomEventInterstitial"), answers);
    ASSERT_TRUE(answers.waitForCount(1));
    auto content = std::dynamic_pointer_cast<GADFullScreenAdContent>(answers.ads(0)->at(0));
    ASSERT_NE(content, nullptr);
    std::shared_ptr<GADCustomEventInterstitialDelegate> delegate;
    GADCustomEventInterstitial* event = nullptr;
    {
        std::lock_guard guard(scriptLock());
        delegate = script().interstitialDelegate.lock();
        event = script().interstitialEvent;
    }
    std::vector<std::string> names = kAdEvents;
    // Added for this test only: the impression comes from presenting the ad, the invalidation from
    // a failure reported after the load has succeeded.
    names.insert(names.end(), {"com.zivire.ad.invalidated", "com.zivire.ad.one-pixel-impression.did"});
    Notifications notifications(names);
    // Presentation goes through the ad's controller, which has to reach the custom event; the
    // script's count of presents, checked at the end, shows that it did so once.
    content->adController()->present();
    delegate->customEventInterstitialWillPresent(*event);
    // A single click yields both the adapter click and the ad's click. Leaving the application
    // afterwards adds no second click report, unlike a banner that is left without having been
    // clicked.
    delegate->customEventInterstitialWasClicked(*event);
    delegate->customEventInterstitialWillLeaveApplication(*event);
    delegate->customEventInterstitialWillDismiss(*event);
    delegate->customEventInterstitialDidDismiss(*event);
    // The load was already answered with an ad, so this failure cannot become a second answer. It
    // is turned into the invalidation of that ad, the last event expected.
    delegate->customEventInterstitialDidFailAd(*event, std::nullopt);
    // A success reported this late has no effect: the count stays at one and no event follows the
    // invalidation.
    delegate->customEventInterstitialDidReceiveAd(event);
    EXPECT_EQ(answers.count(), 1u);
    // Eight is the length of the expected list below; change the two together.
    ASSERT_TRUE(adstest::waitUntil([&] { return notifications.names().size() >= 8; }, 5));
    EXPECT_EQ(notifications.names(),
              (std::vector<std::string>{"com.zivire.ad.one-pixel-impression.did", "com.zivire.mt.ad.present.will",
                                        "com.zivire.ad.adapter-click.did", "com.zivire.ad.click.did",
                                        "com.zivire.mt.ad.application-leave.will", "com.zivire.mt.presenter.dismiss.will",
                                        "com.zivire.mt.presenter.dismiss.did", "com.zivire.ad.invalidated"}));
    expectSentByWithClickMark(notifications, content);
    // Taken only now, after the delegate calls and the wait, so that neither runs with the script
    // locked.
    std::lock_guard guard(scriptLock());
    EXPECT_EQ(script().presents, 1);
}

TEST(CustomEventRenderer, FailuresAnswerWithTheirError) {
    struct Case {
        const char* name;
        const char* renderer;
        const char* className;
        // Scripted behaviour of the custom event. It matters only in the rows whose class can be
        // used by the renderer.
        Answer answer;
        int64_t code;
        std::string description;
    };
    // The first two rows fail over the class itself with code 8, although the script would deliver
    // an ad: one class does not exist, the other exists but is a banner event given to the
    // interstitial renderer. In the last two the event reports a failure without an error, and the
    // renderer has to supply one, code 1 with "Mediation error.".
    const Case cases[] = {
        {"missing class", "GADCustomEventBannerAdRenderer", "NoSuchEvent", Answer::Ad, 8,
         "Cannot find Custom Event class named NoSuchEvent."},
        {"class of another protocol", "GADCustomEventInterstitialAdRenderer", "TestCustomEventBanner", Answer::Ad, 8,
         "Custom Event class TestCustomEventBanner does not conform to the GADCustomEventInterstitial protocol."},
        {"banner failure without error", "GADCustomEventBannerAdRenderer", "TestCustomEventBanner", Answer::Neither, 1,
         "Mediation error."},
        {"interstitial failure without error", "GADCustomEventInterstitialAdRenderer", "TestCustomEventInterstitial",
         Answer::Neither, 1, "Mediation error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetScript(c.answer);
        RenderAnswers answers;
        auto renderer = renderWith(c.renderer, customEventConfiguration(c.className), answers);
        ASSERT_TRUE(answers.waitForCount(1));
        // A failed load leaves the ads without a value, which is not the same as an empty list.
        EXPECT_FALSE(answers.ads(0).has_value());
        ASSERT_TRUE(answers.errors(0).has_value());
        EXPECT_EQ(answers.errors(0)->at(0).code(), c.code);
        EXPECT_EQ(answers.errors(0)->at(0).localizedDescription(), c.description);
    }
}

TEST(CustomEventRenderer, AnInterstitialReportedWithoutItsCustomEventIsInvalid) {
    // Keeps the scripted event silent, so that the report made below is the one that decides the
    // load.
    resetScript(Answer::Never);
    RenderAnswers answers;
    auto renderer =
        renderWith("GADCustomEventInterstitialAdRenderer", customEventConfiguration("TestCustomEventInterstitial"), answers);
    std::shared_ptr<GADCustomEventInterstitialDelegate> delegate;
    ASSERT_TRUE(adstest::waitUntil([&] {
        std::lock_guard guard(scriptLock());
        delegate = script().interstitialDelegate.lock();
        return delegate != nullptr;
    }));
    // The delegate takes the event as a pointer here, so it can be null. A load reported that way
    // ends in an error instead of an ad with nothing behind it to present.
    delegate->customEventInterstitialDidReceiveAd(nullptr);
    ASSERT_EQ(answers.count(), 1u);
    EXPECT_FALSE(answers.ads(0).has_value());
    ASSERT_TRUE(answers.errors(0).has_value());
    EXPECT_EQ(answers.errors(0)->at(0).domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(answers.errors(0)->at(0).code(), 1);
    EXPECT_EQ(answers.errors(0)->at(0).localizedDescription(), "Invalid interstitial.");
}

TEST(CustomEventRenderer, ADecidedLoadLetsGoOfItsCompletion) {
    // The loaded ad owns its renderer; a completion that keeps what it is given (as the renderer
    // of several native ads does) must not keep the ad for ever through it.
    const struct {
        const char* renderer;
        const char* className;
    } cases[] = {
        {"GADCustomEventInterstitialAdRenderer", "TestCustomEventInterstitial"},
        {"GADCustomEventNativeAdRenderer", "TestCustomEventNativeAd"},
    };
    // This test creates its renderers from the registry instead of through `renderWith`, so it
    // registers the test classes and the renderers itself.
    registerTestClasses();
    GADRegisterMediationRenderers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        resetScript(Answer::Ad);
        // Stands for a completion that stores its ads. The closure shares this list, which gives
        // the ring under test: list, ad, renderer, completion, and back to the list.
        auto kept = std::make_shared<GADAds>();
        std::weak_ptr<GADAds> weakKept = kept;
        // Shared with the completion, which may run on another thread while the test polls the
        // list, and may still exist after this pass of the loop has ended.
        auto lock = std::make_shared<std::mutex>();
        auto renderer = std::dynamic_pointer_cast<GADAdRendering>(platform::ClassRegistry::shared().create(c.renderer));
        ASSERT_NE(renderer, nullptr);
        renderer->renderWithServerTransaction(makeTransaction(), customEventConfiguration(c.className),
                                              [kept, lock](std::optional<GADAds> ads, std::optional<GADErrors>,
                                                           GADAdRenderingMetadata) {
                                                  std::lock_guard guard(*lock);
                                                  // Storing the ad closes the ring. Only the renderer
                                                  // letting go of its completion can open it again.
                                                  if (ads) kept->insert(kept->end(), ads->begin(), ads->end());
                                              });
        std::weak_ptr<platform::Object> ad;
        ASSERT_TRUE(adstest::waitUntil([&] {
            std::lock_guard guard(*lock);
            // A weak pointer that was never set counts as expired, so the wait goes on until an ad
            // has arrived. Holding it weakly keeps the test from prolonging the ad's life.
            if (!kept->empty()) ad = kept->front();
            return !ad.expired();
        }));
        // Drops the test's own references to the list and the renderer. If the renderer still held
        // its completion, the ring would keep itself alive and neither weak pointer would ever
        // expire.
        kept.reset();
        renderer.reset();
        // Polled instead of checked once, since the last reference may be released on another
        // thread a little later.
        EXPECT_TRUE(adstest::waitUntil([&] { return weakKept.expired() && ad.expired(); }, 5));
    }
}

TEST(CustomEventRenderer, DeprecatedCallbacksAreLoggedAndActedOnAsTheirSuccessors) {
    // With a silent event the deprecated callback is the first to report anything, so it alone can
    // be what loads the interstitial.
    resetScript(Answer::Never);
    RenderAnswers interstitialAnswers;
    auto interstitial = renderWith("GADCustomEventInterstitialAdRenderer",
                                   customEventConfiguration("TestCustomEventInterstitial"), interstitialAnswers);
    std::shared_ptr<GADCustomEventInterstitialDelegate> interstitialDelegate;
    ASSERT_TRUE(adstest::waitUntil([&] {
        std::lock_guard guard(scriptLock());
        interstitialDelegate = script().interstitialDelegate.lock();
        return interstitialDelegate != nullptr;
    }));
    GADCustomEventInterstitial* interstitialEvent = nullptr;
    {
        std::lock_guard guard(scriptLock());
        interstitialEvent = script().interstitialEvent;
    }
    // Created before the first deprecated call and kept to the end, so that it sees the messages
    // of both halves of the test.
    ErrorEvents events;
    // The ad argument is null, yet the load must succeed: what counts is the custom event, as in
    // the successor of this callback.
    interstitialDelegate->customEventInterstitialDidReceiveAdObject(*interstitialEvent, nullptr);
    ASSERT_EQ(interstitialAnswers.count(), 1u);
    ASSERT_TRUE(interstitialAnswers.ads(0).has_value());
    EXPECT_NE(std::dynamic_pointer_cast<GADFullScreenAdContent>(interstitialAnswers.ads(0)->at(0)), nullptr);

    // The second half needs a loaded banner, because a click is reported on an ad that has already
    // been handed out.
    resetScript(Answer::Ad);
    RenderAnswers bannerAnswers;
    auto banner = renderWith("GADCustomEventBannerAdRenderer", customEventConfiguration("TestCustomEventBanner"), bannerAnswers);
    ASSERT_TRUE(bannerAnswers.waitForCount(1));
    std::shared_ptr<GADCustomEventBannerDelegate> bannerDelegate;
    GADCustomEventBanner* bannerEvent = nullptr;
    {
        std::lock_guard guard(scriptLock());
        bannerDelegate = script().bannerDelegate.lock();
        bannerEvent = script().bannerEvent;
    }
    ASSERT_NE(bannerDelegate, nullptr);
    Notifications notifications({"com.zivire.ad.click.did", "com.zivire.ad.adapter-click.did"});
    // Must give the same pair, in the same order, as a first `customEventBannerWasClicked`. The
    // names are compared without waiting, so both have to be posted before the call returns.
    bannerDelegate->customEventBannerClickDidOccurInAd(*bannerEvent, nullptr);
    EXPECT_EQ(notifications.names(),
              (std::vector<std::string>{"com.zivire.ad.adapter-click.did", "com.zivire.ad.click.did"}));
    // The loads' own monitors log events of their own; only the deprecation lines matter here.
    std::vector<std::string> deprecations;
    for (const std::string& message : events.messages()) {
        if (message.find("deprecated API") != std::string::npos) deprecations.push_back(message);
    }
    // One message for each deprecated call, in the order of the calls, naming the custom event's
    // class and the renderer's method.
    EXPECT_EQ(deprecations,
              (std::vector<std::string>{
                  "Custom event TestCustomEventInterstitial is using deprecated API "
                  "-[GADCustomEventInterstitialAdRenderer customEventInterstitial:didReceiveAd:]",
                  "Custom event TestCustomEventBanner is using deprecated API "
                  "-[GADCustomEventBannerAdRenderer customEventBanner:clickDidOccurInAd:]"}));
}
