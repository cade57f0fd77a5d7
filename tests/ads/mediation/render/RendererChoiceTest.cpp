// The unified mediation renderers' choice of the renderer that really renders.

#include <gtest/gtest.h>

#include "TestMediationClasses.h"
#include "ads/mediation/protocols/GADCustomEventNativeAd.h"
#include "ads/mediation/protocols/GADMAdNetworkAdapter.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/mediation/render/GADUnifiedMediationAdRenderer.h"
#include "ads/request/render/GADRendererTable.h"
#include "platform/foundation/ClassRegistry.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;

TEST(RendererChoice, BannerPickerChoosesByLinkedClassesAndFlags) {
    mediationtest::registerTestClasses();
    struct Case {
        const char* name;
        Value::Dictionary configuration;
        const char* renderer;
    };
    // The one class is registered and the other is not. A custom event response counts only when
    // its class can be found, so the two rows using them differ in nothing else.
    const Value customEvent = Value::dictionary({{"class_name", "TestCustomEventBanner"}});
    const Value missingEvent = Value::dictionary({{"class_name", "NoSuchEvent"}});
    // In the second row the custom event class is missing, and the pick is the new-protocol
    // renderer even though a legacy adapter is linked. The two "both" rows list the same adapters
    // in the same order, so the preference flag alone turns the result. The last row has a linked
    // custom event class but no flag, and the class is then ignored.
    const Case cases[] = {
        {"custom event response with its class", {{"custom_event_response", Value(true)}, {"data", customEvent},
          {"adapters", Value::array({Value("TestLegacyAdapter")})}}, "GADCustomEventBannerAdRenderer"},
        {"custom event response without its class", {{"custom_event_response", Value(true)}, {"data", missingEvent},
          {"adapters", Value::array({Value("TestLegacyAdapter")})}}, "GADRTBMediationBannerAdRenderer"},
        {"only a legacy adapter", {{"adapters", Value::array({Value("TestLegacyAdapter")})}}, "GADMediationBannerAdRenderer"},
        {"both, new protocol preferred", {{"prefer_new_protocol", Value(true)},
          {"adapters", Value::array({Value("TestLegacyAdapter"), Value("TestBiddingAdapter")})}}, "GADRTBMediationBannerAdRenderer"},
        {"both, new protocol not preferred", {{"prefer_new_protocol", Value(false)},
          {"adapters", Value::array({Value("TestLegacyAdapter"), Value("TestBiddingAdapter")})}}, "GADMediationBannerAdRenderer"},
        {"no adapter linked", {{"adapters", Value::array({Value("Missing")})}}, "GADRTBMediationBannerAdRenderer"},
        {"custom event class but no custom event response", {{"data", customEvent}}, "GADRTBMediationBannerAdRenderer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before the choice is made, or lines logged by it would be missed.
        adstest::SDKConsole console;
        EXPECT_EQ(GADUnifiedMediationRendererChoice(GADUnifiedMediationBannerChoices(), c.configuration), c.renderer);
        // Classes that are missing are for the picked renderer to report, not the choice.
        EXPECT_TRUE(console.lines().empty());
    }
}

TEST(RendererChoice, EachPickerNamesItsFormatsRenderers) {
    mediationtest::registerTestClasses();
    // Holds what differs between formats: the choices under test, a custom event class that fits
    // the format, and the three renderer names that can come out.
    struct Picker {
        const char* format;
        const GADUnifiedMediationChoices& choices;
        const char* customEventClass;
        const char* customEventRenderer;
        const char* newProtocolRenderer;
        const char* legacyRenderer;
    };
    const Picker pickers[] = {
        {"banner", GADUnifiedMediationBannerChoices(), "TestCustomEventBanner", "GADCustomEventBannerAdRenderer",
         "GADRTBMediationBannerAdRenderer", "GADMediationBannerAdRenderer"},
        {"interstitial", GADUnifiedMediationInterstitialChoices(), "TestCustomEventInterstitial",
         "GADCustomEventInterstitialAdRenderer", "GADRTBMediationInterstitialAdRenderer",
         "GADMediationInterstitialAdRenderer"},
        {"native", GADUnifiedMediationNativeChoices(), "TestCustomEventNativeAd", "GADCustomEventNativeAdRenderer",
         "GADRTBMediationNativeAdRenderer", "GADMediationNativeAdRenderer"},
    };
    // Says which kind of renderer is expected without naming a class, so that one table of cases
    // serves every format.
    enum class Pick { CustomEvent, NewProtocol, Legacy };
    struct Case {
        const char* name;
        std::vector<const char*> adapters;
        bool preferNew;
        bool customEventResponse;
        Pick pick;
    };
    // "TestKeptBiddingAdapter" loads every format; "TestBiddingAdapter" every one but native ads;
    // "TestOldLegacyAdapter" answers none of the legacy requests.
    const Case cases[] = {
        {"no adapter linked", {}, false, false, Pick::NewProtocol},
        {"custom event response with its class", {"TestLegacyAdapter"}, false, true, Pick::CustomEvent},
        {"only a legacy adapter", {"TestLegacyAdapter"}, false, false, Pick::Legacy},
        {"both, new protocol preferred", {"TestLegacyAdapter", "TestKeptBiddingAdapter"}, true, false, Pick::NewProtocol},
        {"both, new protocol not preferred", {"TestLegacyAdapter", "TestKeptBiddingAdapter"}, false, false, Pick::Legacy},
        {"legacy adapter without this format's request", {"TestOldLegacyAdapter"}, false, false, Pick::NewProtocol},
    };
    // Three formats by six cases, eighteen choices in all. The trace names both, as in "native:
    // only a legacy adapter".
    for (const Picker& picker : pickers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(picker.format) + ": " + c.name);
            // With no adapters the key is still there with an empty array, so "no adapter linked"
            // tests an empty list, not a missing key.
            Value::Array adapters;
            for (const char* adapter : c.adapters) adapters.push_back(Value(adapter));
            // The custom event class is given in every case, also where another renderer is
            // expected. It must have no effect until custom_event_response is true.
            const Value::Dictionary configuration{
                {"adapters", Value(adapters)},
                {"prefer_new_protocol", Value(c.preferNew)},
                {"custom_event_response", Value(c.customEventResponse)},
                {"data", Value::dictionary({{"class_name", picker.customEventClass}})}};
            // Turns the kind into this format's class: Legacy gives GADMediationNativeAdRenderer
            // for the native picker and GADMediationBannerAdRenderer for the banner picker.
            const char* expected = c.pick == Pick::CustomEvent   ? picker.customEventRenderer
                                   : c.pick == Pick::NewProtocol ? picker.newProtocolRenderer
                                                                 : picker.legacyRenderer;
            EXPECT_EQ(GADUnifiedMediationRendererChoice(picker.choices, configuration), expected);
        }
    }
    // A new-protocol adapter preferred but unable to load native ads leaves the native picker with
    // the legacy adapter.
    const Value::Dictionary nativeless{
        {"adapters", Value::array({Value("TestLegacyAdapter"), Value("TestBiddingAdapter")})},
        {"prefer_new_protocol", Value(true)}};
    EXPECT_EQ(GADUnifiedMediationRendererChoice(GADUnifiedMediationNativeChoices(), nativeless),
              "GADMediationNativeAdRenderer");
    // The same configuration with the banner choices follows the preference, since
    // TestBiddingAdapter can load banners. Whether an adapter counts is settled per format, before
    // the preference is looked at.
    EXPECT_EQ(GADUnifiedMediationRendererChoice(GADUnifiedMediationBannerChoices(), nativeless),
              "GADRTBMediationBannerAdRenderer");
}

TEST(RendererChoice, PickerHandsTheRequestOnAndKeepsTheLastPick) {
    mediationtest::registerTestClasses();
    GADRegisterMediationRenderers();
    // The network never answers, so both renders stay open and the test looks at the picks alone.
    mediationtest::resetScript(mediationtest::Answer::Never);
    auto picker = std::make_shared<GADUnifiedMediationInterstitialAdRenderer>();
    mediationtest::RenderAnswers answers;
    picker->renderWithServerTransaction(mediationtest::makeTransaction(),
                                        {{"adapters", Value::array({Value("TestLegacyAdapter")})}}, answers.completion());
    // Keeps the first renderer alive after the picker has dropped it. Without this reference its
    // memory could be used again for the second one, and the comparison of pointers at the end
    // would prove nothing.
    auto first = picker->secondaryRenderer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->className(), "GADMediationInterstitialAdRenderer");
    picker->renderWithServerTransaction(mediationtest::makeTransaction(),
                                        {{"adapters", Value::array({Value("TestBiddingAdapter")})}}, answers.completion());
    // The second request replaces the pick with one made from its own configuration; the first
    // choice is not kept for later requests.
    EXPECT_EQ(picker->secondaryRenderer()->className(), "GADRTBMediationInterstitialAdRenderer");
    EXPECT_NE(picker->secondaryRenderer(), first);
}

TEST(RendererChoice, APickedRendererTheProcessLacksAnswersAtOnce) {
    mediationtest::registerTestClasses();
    GADRegisterMediationRenderers();
    // None of the three renderer names is registered, so the test does not depend on which one is
    // picked. Being static, the choices outlive the picker, whichever way it holds on to them.
    static const GADUnifiedMediationChoices choices{
        {kGADMAdNetworkAdapterProtocol, kGADGetNativeAdSelector},
        {kGADMediationAdapterProtocol, kGADLoadNativeSelector},
        kGADCustomEventNativeAdProtocol,
        "NoSuchCustomEventRenderer",
        "NoSuchNewProtocolRenderer",
        "NoSuchLegacyRenderer",
    };
    auto picker = std::make_shared<GADUnifiedMediationAdRenderer>(choices);
    mediationtest::RenderAnswers answers;
    // The empty configuration names no adapter and no custom event, which is enough: the pick is
    // made and then cannot be created.
    picker->renderWithServerTransaction(mediationtest::makeTransaction(), {}, answers.completion());
    // Checked without waiting, so the completion has to run before the render call returns. An
    // answer sent later would fail here.
    ASSERT_EQ(answers.count(), 1u);
    EXPECT_FALSE(answers.ads(0).has_value());
    ASSERT_TRUE(answers.errors(0).has_value());
    EXPECT_EQ(answers.errors(0)->at(0).code(), 8);
}

TEST(RendererChoice, RendererTableNamesReachTheMediationRenderers) {
    GADRegisterMediationRenderers();
    // The names on the left are those a configuration may list under "renderers". The table is not
    // one to one: ThirdPartyRendererRewardedAd and ThirdPartyRendererRewarded both lead to
    // GADMediationRewardedAdRenderer.
    const std::pair<const char*, const char*> cases[] = {
        {"ThirdPartyUnifiedRendererBanner", "GADUnifiedMediationBannerAdRenderer"},
        {"ThirdPartyUnifiedRendererInterstitial", "GADUnifiedMediationInterstitialAdRenderer"},
        {"ThirdPartyUnifiedRendererNative", "GADUnifiedMediationNativeAdRenderer"},
        {"RtbRendererBanner", "GADRTBMediationBannerAdRenderer"},
        {"RtbRendererInterstitial", "GADRTBMediationInterstitialAdRenderer"},
        {"RtbRendererNative", "GADRTBMediationNativeAdRenderer"},
        {"RtbRendererRewarded", "GADRTBMediationRewardBasedVideoAdRenderer"},
        {"ThirdPartyRendererRewardedAd", "GADMediationRewardedAdRenderer"},
        {"ThirdPartyRendererRewarded", "GADMediationRewardedAdRenderer"},
        {"ThirdPartyRendererAppOpen", "GADMediationAppOpenAdRenderer"},
        {"ThirdPartyRendererBanner", "GADMediationBannerAdRenderer"},
        {"ThirdPartyRendererInterstitial", "GADMediationInterstitialAdRenderer"},
        {"ThirdPartyRendererNative", "GADMediationNativeAdRenderer"},
        {"CustomEventRendererNative", "GADCustomEventNativeAdRenderer"},
    };
    for (const auto& [name, className] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GADRendererClassForAdConfiguration({{"renderers", Value::array({Value(name)})}}), className);
        // Resolving the name is not enough, as the class must also be registered and be a
        // renderer. The cast gives null both when nothing was created and when the object is of
        // another kind, so the one assert covers the two.
        auto renderer = std::dynamic_pointer_cast<GADAdRendering>(platform::ClassRegistry::shared().create(className));
        ASSERT_NE(renderer, nullptr);
        // Each renderer must report the name it is registered under, because the tests of the
        // pickers tell renderers apart by className.
        EXPECT_EQ(renderer->className(), className);
    }
}
