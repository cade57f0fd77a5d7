// Native ads of legacy adapters and of custom events: what the network is asked with, the SDK's
// native ad it gets back, the failures, and that the first answer alone decides the render.

#include <gtest/gtest.h>

#include <algorithm>

#include "AdsTestEnvironment.h"
#include "TestMediatedNativeAd.h"
#include "TestMediationClasses.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/mediation/render/GADUnifiedMediationAdRenderer.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;
using namespace mediationtest;

namespace {

// These names both select the renderer under test and steer the helpers below. The comparisons
// always have a std::string on one side, so they compare the text and not the pointers.
constexpr const char* kLegacyRenderer = "GADMediationNativeAdRenderer";
constexpr const char* kCustomEventRenderer = "GADCustomEventNativeAdRenderer";

// Native options asking for custom mute; they make the image, AdChoices and multiple-ads options.
Value nativeOptions() {
    return Value::dictionary({{"native", Value::dictionary({{"use_custom_mute", Value(true)},
                                                            {"disable_image_loading", Value(true)},
                                                            {"preferred_ad_choices_position", Value(int64_t{2})}})}});
}

// Both kinds carry the same native options. A difference in what the finished ad says about custom
// mute therefore comes from the renderer, not from its configuration. Any name but the custom
// event renderer's gets the adapter form.
Value::Dictionary configurationFor(const std::string& rendererClass) {
    if (rendererClass == kCustomEventRenderer) {
        return {{"data", Value::dictionary({{"class_name", "TestCustomEventNativeAd"}, {"parameter", "server-parameter"}})},
                {"options", nativeOptions()}};
    }
    return {{"adapters", Value::array({Value("TestLegacyAdapter")})}, {"options", nativeOptions()}};
}

// Joins domain, code and description with spaces, as in "com.test.network 7 No fill from
// network.", so that one string comparison covers all three. Absent and empty error lists both
// give "(no error)", which lets the tests use it in failure messages even when the render went
// well.
std::string firstError(const RenderAnswers& answers) {
    const std::optional<GADErrors> errors = answers.errors(0);
    if (!errors || errors->empty()) return "(no error)";
    const platform::Error& error = errors->front();
    return error.domain() + " " + std::to_string(error.code()) + " " + error.localizedDescription();
}

// Tells the renderer of the class, as its network would, that the ad arrived or failed.
void deliverAgain(const std::string& rendererClass, const std::shared_ptr<platform::Object>& ad,
                  const std::optional<platform::Error>& failure) {
    // The script keeps weak references, so each lock() gives null when the object is gone. The
    // strong pointers taken here keep the receiver alive during the callbacks, and the inner scope
    // gives up the script's lock before the callbacks are made.
    std::shared_ptr<GADMAdNetworkConnector> connector;
    std::shared_ptr<GADCustomEventNativeAdDelegate> delegate;
    {
        std::lock_guard guard(scriptLock());
        connector = script().connector.lock();
        delegate = script().nativeDelegate.lock();
    }
    if (rendererClass == kLegacyRenderer) {
        // A failed ASSERT returns from this helper alone. The test that called it is marked as
        // failed but carries on with its next line.
        ASSERT_TRUE(connector);
        // Failure and ad are independent: given both, the failure is told first; given neither,
        // nothing is told. The tests pass one at a time to keep the order of events plain.
        if (failure) connector->adapterDidFailAd(legacyAdapter(), failure);
        if (ad) connector->adapterDidReceiveMediatedUnifiedNativeAd(legacyAdapter(), ad);
    } else {
        ASSERT_TRUE(delegate);
        if (failure) delegate->customEventNativeAdDidFailToLoadWithError(nativeCustomEvent(), failure);
        if (ad) delegate->customEventNativeAdDidReceiveMediatedUnifiedNativeAd(nativeCustomEvent(), ad);
    }
}

}  // namespace

TEST(NativeMediationRenderer, TheNetworksNativeAdBecomesTheSDKsNativeAd) {
    // For a custom event the metadata names GADMAdapterCustomEvents, not the event's own class
    // TestCustomEventNativeAd, so the expected name is not simply the one from the configuration.
    const struct {
        const char* rendererClass;
        const char* adapterClassName;
        bool customMuteRequested;
    } cases[] = {
        // Only the legacy adapter's features see the configuration's native options.
        {kLegacyRenderer, "TestLegacyAdapter", true},
        {kCustomEventRenderer, "GADMAdapterCustomEvents", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rendererClass);
        // The script has to be set before the render starts, since it settles what the test
        // network answers.
        resetScript(Answer::Ad);
        RenderAnswers answers;
        auto renderer = renderWith(c.rendererClass, configurationFor(c.rendererClass), answers);
        // Answer 0 may be read only once it has arrived, so a render that never answers ends the
        // test here.
        ASSERT_TRUE(answers.waitForCount(1));
        ASSERT_TRUE(answers.ads(0).has_value()) << firstError(answers);
        EXPECT_EQ(answers.metadata(0).adNetworkClassName, c.adapterClassName);
        // The answer holds the ad under a more general type. The cast gives null for another class
        // of ad, and the assert then stops the test before the pointer is used.
        auto ad = std::dynamic_pointer_cast<GADInternalNativeAd>(answers.ads(0)->at(0));
        ASSERT_TRUE(ad);
        EXPECT_EQ(ad->adConfigurationAdType(), "6");
        EXPECT_EQ(ad->publicAdClass(), "GADNativeAd");
        ASSERT_TRUE(ad->assets());
        EXPECT_EQ(ad->assets()->headline(), "Tide tables");
        EXPECT_EQ(ad->assets()->advertiser(), "Harbour Office");
        EXPECT_EQ(ad->nativeAdFeatures().customMuteThisAdRequested(), c.customMuteRequested);
        // Guards the reads of the script down to the end of the loop pass. The guard ends with the
        // pass, so the lock is free again when the next one resets the script.
        std::lock_guard guard(scriptLock());
        // Custom events are also asked with three option objects, although their ad reports no
        // custom mute request. The options do reach both kinds of network.
        EXPECT_EQ(script().nativeOptionCount, 3u);
        EXPECT_EQ(script().nativeAdTypes, (std::vector<std::string>{"3", "6"}));
        // Wrapped in std::string to compare the text; two plain char pointers would compare
        // addresses. The parameter and request exist just for custom events, as legacy adapters
        // are configured by name alone.
        if (std::string(c.rendererClass) == kCustomEventRenderer) {
            EXPECT_EQ(script().parameter, "server-parameter");
            ASSERT_TRUE(script().customEventRequest);
        }
    }
}

TEST(NativeMediationRenderer, TheOnePixelImpressionIsOnlyForNetworksThatDoNotCountImpressions) {
    // A network that leaves the question unanswered is treated like one that says no: both get the
    // one-pixel monitor. Only an explicit true leaves it out.
    const struct {
        std::optional<bool> handlesImpressions;
        bool onePixelMonitor;
    } cases[] = {{std::nullopt, true}, {false, true}, {true, false}};
    for (const char* rendererClass : {kLegacyRenderer, kCustomEventRenderer}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(rendererClass) + " handles impressions " +
                         (c.handlesImpressions ? std::to_string(*c.handlesImpressions) : "(unanswered)"));
            resetScript(Answer::Ad);
            {
                std::lock_guard guard(scriptLock());
                // Set between the reset and the render: after the reset, so that it is not undone,
                // and before the renderer can ask. The scope around it releases the lock before
                // rendering begins.
                script().handlesImpressions = c.handlesImpressions;
            }
            RenderAnswers answers;
            auto renderer = renderWith(rendererClass, configurationFor(rendererClass), answers);
            ASSERT_TRUE(answers.waitForCount(1));
            ASSERT_TRUE(answers.ads(0).has_value()) << firstError(answers);
            auto ad = std::dynamic_pointer_cast<GADInternalNativeAd>(answers.ads(0)->at(0));
            ASSERT_TRUE(ad);
            std::vector<std::string> kinds = ad->monitorKinds();
            // The monitors in the order they hear the ad's events; the standard ones in between.
            const std::vector<std::string> ordered{"GADAdRendering", "GADMediatedNativeAdMonitor", "GADViewVisibilityMonitor",
                                                   "GADAdVisibilityMonitor", "GADNativeAdViewMonitor",
                                                   "GADOnePixelImpressionMonitor"};
            std::vector<std::string> seen;
            // Keeps the kinds named in the list above, in the ad's own order. Other monitors may
            // come or go without failing the test, but a named one that is missing, doubled or out
            // of place makes the two lists differ.
            std::copy_if(kinds.begin(), kinds.end(), std::back_inserter(seen), [&](const std::string& kind) {
                return std::find(ordered.begin(), ordered.end(), kind) != ordered.end();
            });
            // The one-pixel monitor stands last in the list, so dropping one entry from the end
            // removes exactly it: six names become five. The filter above still looks for all six,
            // so a one-pixel monitor that should not be there is seen and fails the comparison.
            std::vector<std::string> expected(ordered.begin(), ordered.end() - (c.onePixelMonitor ? 0 : 1));
            EXPECT_EQ(seen, expected);
        }
    }
}

TEST(NativeMediationRenderer, FailuresAnswerTheRenderWithTheirError) {
    // A real object, but not a native ad. It sets "wrong kind of ad" apart from the null pointer
    // in the row for no ad at all; the two have different messages.
    auto notUnified = std::make_shared<platform::Object>();
    const struct {
        const char* name;
        Answer answer;
        // Has two levels of emptiness. An absent optional is for rows whose network delivers no
        // ad, while an optional holding a null pointer makes the network report success with a
        // null ad.
        std::optional<std::shared_ptr<platform::Object>> delivered;
        // Written in the form firstError gives: domain, code, description. The network's own error
        // must come through with its domain and code 7 unchanged; the other three rows get the
        // SDK's internal domain and code 1.
        const char* error;
    } cases[] = {
        {"network error", Answer::Error, std::nullopt, "com.test.network 7 No fill from network."},
        {"failure without error", Answer::Neither, std::nullopt, "com.zivire.vorov.internal 1 Mediation error."},
        {"no native ad", Answer::Ad, std::shared_ptr<platform::Object>(), "com.zivire.vorov.internal 1 Invalid mediated native ad."},
        {"not a unified native ad", Answer::Ad, notUnified,
         "com.zivire.vorov.internal 1 Mediated native ad does not conform to any expected protocol."},
    };
    // Both renderers must give the same text for the same failure, so one table serves them: two
    // renderers by four cases, eight renders.
    for (const char* rendererClass : {kLegacyRenderer, kCustomEventRenderer}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(rendererClass) + ": " + c.name);
            resetScript(c.answer);
            {
                std::lock_guard guard(scriptLock());
                // The value goes in after resetScript and before renderWith, for the network hands
                // over whatever the script holds when it answers.
                script().nativeAdToDeliver = c.delivered;
            }
            RenderAnswers answers;
            auto renderer = renderWith(rendererClass, configurationFor(rendererClass), answers);
            ASSERT_TRUE(answers.waitForCount(1));
            EXPECT_FALSE(answers.ads(0).has_value());
            EXPECT_EQ(firstError(answers), c.error);
        }
    }
}

TEST(NativeMediationRenderer, OnlyTheFirstAnswerDecidesTheRender) {
    for (const char* rendererClass : {kLegacyRenderer, kCustomEventRenderer}) {
        SCOPED_TRACE(rendererClass);
        // A loaded ad, then a failure and a second ad: one answer, the ad stays valid.
        resetScript(Answer::Ad);
        RenderAnswers loaded;
        auto renderer = renderWith(rendererClass, configurationFor(rendererClass), loaded);
        ASSERT_TRUE(loaded.waitForCount(1));
        ASSERT_TRUE(loaded.ads(0).has_value());
        // Starts listening after the ad has loaded and before the late answers, so that an
        // invalidation caused by them would be counted.
        Notifications invalidations({"com.zivire.ad.invalidated"});
        // Code 3 differs from the 7 of the scripted network error, which tells this late failure
        // apart from it.
        deliverAgain(rendererClass, nullptr, platform::Error("com.test.network", 3));
        deliverAgain(rendererClass, std::make_shared<nativetest::TestMediatedNativeAd>(), std::nullopt);
        // The count stays at one after two more callbacks: neither the late failure nor the second
        // ad reaches the completion again.
        EXPECT_EQ(loaded.count(), 1u);
        EXPECT_EQ(invalidations.count("com.zivire.ad.invalidated"), 0u);

        // A failure, then an ad: one answer, the failure.
        resetScript(Answer::Error);
        // A new answer collector, so that the count for the failing render starts at zero and is
        // not mixed with the loaded one.
        RenderAnswers failed;
        auto failedRenderer = renderWith(rendererClass, configurationFor(rendererClass), failed);
        ASSERT_TRUE(failed.waitForCount(1));
        deliverAgain(rendererClass, std::make_shared<nativetest::TestMediatedNativeAd>(), std::nullopt);
        EXPECT_EQ(failed.count(), 1u);
        // The late ad must not replace the error either, so the text is still that of the first
        // answer.
        EXPECT_EQ(firstError(failed), "com.test.network 7 No fill from network.");
    }
}

TEST(NativeMediationRenderer, LookupFailuresAnswerWithPublicError8) {
    // Each kind fails in two ways: the class is not there, or it is there but does not fit.
    // TestCustomEventBanner is a real custom event class, but of the banner format, so the native
    // renderer must refuse it.
    const struct {
        const char* rendererClass;
        Value::Dictionary configuration;
        const char* message;
    } cases[] = {
        {kLegacyRenderer,
         {{"adapters", Value::array({Value("MissingNativeA"), Value("MissingNativeB")})}},
         "Cannot find an ad network adapter with the name(s): MissingNativeA,MissingNativeB. Remember to link all "
         "required ad network adapters and SDKs, and set -ObjC in the 'Other Linker Flags' setting of your build target."},
        {kLegacyRenderer,
         {{"adapters", Value::array({Value("TestOldLegacyAdapter")})}},
         "Ad network adapter TestOldLegacyAdapter implements an old API. Please update the adapter."},
        {kCustomEventRenderer,
         {{"data", Value::dictionary({{"class_name", "MissingNativeEvent"}})}},
         "Cannot find Custom Event class named MissingNativeEvent."},
        {kCustomEventRenderer,
         {{"data", Value::dictionary({{"class_name", "TestCustomEventBanner"}})}},
         "Custom Event class TestCustomEventBanner does not conform to the GADCustomEventNativeAd protocol."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The network is set to answer with an ad, so an error here comes from the lookup and not
        // from the script.
        resetScript(Answer::Ad);
        RenderAnswers answers;
        auto renderer = renderWith(c.rendererClass, c.configuration, answers);
        ASSERT_TRUE(answers.waitForCount(1));
        EXPECT_FALSE(answers.ads(0).has_value());
        ASSERT_TRUE(answers.errors(0).has_value());
        // This is the public domain, unlike the ".internal" one used when the network answers
        // without a usable ad or error.
        EXPECT_EQ(answers.errors(0)->at(0).domain(), "com.zivire.vorov");
        EXPECT_EQ(answers.errors(0)->at(0).code(), 8);
        EXPECT_EQ(answers.errors(0)->at(0).localizedDescription(), c.message);
    }
}

TEST(NativeMediationRenderer, LegacyCallbacksOfOtherFormatsAreLoggedNotActedOn) {
    resetScript(Answer::Ad);
    RenderAnswers answers;
    auto renderer = renderWith(kLegacyRenderer, configurationFor(kLegacyRenderer), answers);
    ASSERT_TRUE(answers.waitForCount(1));
    std::shared_ptr<GADMAdNetworkConnector> connector;
    {
        // Takes a strong reference under the lock and lets the lock go before the adapter
        // callbacks are made.
        std::lock_guard guard(scriptLock());
        connector = script().connector.lock();
    }
    ASSERT_TRUE(connector);
    // Both listeners are made after the render has answered, so they collect just what the five
    // callbacks below cause.
    Notifications clicks({"com.zivire.ad.click.did", "com.zivire.ad.adapter-click.did", "com.zivire.mt.ad.present.will"});
    ErrorEvents events;
    connector->adapterDidGetAdClick(legacyAdapter());
    connector->adapterWillLeaveApplication(legacyAdapter());
    connector->adapterClickDidOccurInBanner(legacyAdapter(), nullptr);
    connector->adapterDidReceiveAdView(legacyAdapter(), nullptr);
    connector->adapterWillPresentInterstitial(legacyAdapter());
    // Five callbacks make six messages. The deprecated banner click reports its own deprecation
    // and then passes on to the ordinary click, which logs the didGetAdClick line a second time.
    EXPECT_EQ(events.messages(),
              (std::vector<std::string>{
                  "Adapter calling didGetAdClick. Adapter : TestLegacyAdapter, Renderer: GADMediationNativeAdRenderer",
                  "Adapter calling willLeaveApplication. Adapter : TestLegacyAdapter, Renderer: GADMediationNativeAdRenderer",
                  "Mediation adapter TestLegacyAdapter is using deprecated API "
                  "-[GADMediatedAdRenderer adapter:clickDidOccurInBanner:]",
                  "Adapter calling didGetAdClick. Adapter : TestLegacyAdapter, Renderer: GADMediationNativeAdRenderer",
                  "Adapter calling banner callback. Adapter: TestLegacyAdapter, Renderer: GADMediationNativeAdRenderer.",
                  "Adapter calling interstitial callback. Adapter: TestLegacyAdapter, Renderer: GADMediationNativeAdRenderer.",
              }));
    // Neither a click nor a presentation is announced, and the render's single answer stands: the
    // callbacks leave no trace but the log.
    EXPECT_EQ(clicks.names(), std::vector<std::string>{});
    EXPECT_EQ(answers.count(), 1u);
}

TEST(NativeMediationRenderer, TheNativePickerHandsOnToTheLegacyOrCustomEventRenderer) {
    // The second configuration also lists the legacy adapter, so it shows that a custom event
    // response whose class is linked goes before a usable adapter.
    const struct {
        Value::Dictionary configuration;
        const char* picked;
    } cases[] = {
        {{{"adapters", Value::array({Value("TestLegacyAdapter")})}}, kLegacyRenderer},
        {{{"adapters", Value::array({Value("TestLegacyAdapter")})},
          {"custom_event_response", Value(true)},
          {"data", Value::dictionary({{"class_name", "TestCustomEventNativeAd"}})}},
         kCustomEventRenderer},
    };
    // The picker is made directly here rather than through renderWith. Both registrations come
    // first, because it can hand on just to renderer classes the process has.
    registerTestClasses();
    GADRegisterMediationRenderers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked);
        resetScript(Answer::Ad);
        auto picker = std::make_shared<GADUnifiedMediationNativeAdRenderer>();
        RenderAnswers answers;
        picker->renderWithServerTransaction(makeTransaction(), c.configuration, answers.completion());
        // The pick is made during the call itself, so it can be checked before waiting for the
        // answer.
        ASSERT_TRUE(picker->secondaryRenderer());
        EXPECT_EQ(picker->secondaryRenderer()->className(), c.picked);
        ASSERT_TRUE(answers.waitForCount(1));
        EXPECT_TRUE(answers.ads(0).has_value()) << firstError(answers);
    }
}

TEST(NativeMediationRenderer, EveryCustomEventRenderLogsTheDeprecatedProtocolOnce) {
    // Stands outside the loop, so that it gathers the log of both renders. One capture per render
    // could not show whether the second logs again.
    adstest::SDKConsole capture;
    for (int render = 0; render < 2; ++render) {
        resetScript(Answer::Ad);
        RenderAnswers answers;
        auto renderer = renderWith(kCustomEventRenderer, configurationFor(kCustomEventRenderer), answers);
        ASSERT_TRUE(answers.waitForCount(1));
    }
    std::vector<std::string> deprecations;
    for (const platform::LogEntry& entry : capture.entries()) {
        // Other log entries of the render are passed over; only those that speak of deprecation
        // count.
        if (entry.message.find("deprecated") != std::string::npos) deprecations.push_back(entry.message);
    }
    const std::string line =
        "<Zivire> TestCustomEventNativeAd is utilizing the deprecated GADCustomEventNativeAd protocol. Use "
        "GADMediationNativeAd and GADMediationAdapter instead.";
    // Two renders, two equal lines. Logging it once per process would leave one line, and logging
    // it twice per render would leave four.
    EXPECT_EQ(deprecations, (std::vector<std::string>{line, line}));
}
