// The first-party renderers with real creatives: the views a fluid banner and a fluid container
// get, what an interstitial's configuration sets on its controller, the consent form, the hidden
// close area, and the monitors each ad carries, first to last.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "WebAdUITest.h"
#include "WebAdViewLookup.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/devtools/gesture/GADTwoFingersLongPressGestureRecognizer.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/fullscreen/GADAdPresenter.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/measure/visibility/GADContainerAdView.h"
#include "ads/render/renderers/GADInlineBannerAdRenderer.h"
#include "ads/render/renderers/GADInlineInterstitialAdRenderer.h"
#include "ads/render/views/GADFluidContainerAdView.h"
#include "ads/render/views/GADFluidSizedAdView.h"
#include "ads/render/views/GADSizedAdView.h"
#include "ads/video/controller/GADAdVideoController.h"

namespace platform {
// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of Value. Failed comparisons then show the value's description in place of its raw bytes.
inline void PrintTo(const Value& value, std::ostream* os) { *os << value.description(); }
}  // namespace platform

namespace {

using platform::Value;

// A creative whose content is 137 points high.
constexpr const char* kCreative =
    "<html><body style='margin:0'><div style='height:137px;background:#0a0'>ad</div></body></html>";

// What one render call gave back. The completion and the waiting test share it through a shared
// pointer, so a completion that comes after the wait has given up still has somewhere to write.
struct Rendered {
    bool done = false;
    std::shared_ptr<platform::Object> ad;
    std::optional<GADErrors> errors;
    // The fluid view's height when the completion came.
    double fluidHeightAtCompletion = 0;
    std::optional<std::string> adNetworkClassName;
};

// A configuration's own "ad" stays.
Value::Dictionary withCreative(Value::Dictionary configuration) {
    // try_emplace adds the default creative where the key is missing. The dictionary came in by
    // value, so the caller's own configuration does not gain an "ad" entry and can be used for
    // another render.
    configuration.try_emplace("ad", Value::Dictionary{{"ad_html", kCreative}, {"ad_base_url", "https://ads.test.example/"}});
    return configuration;
}

// Walks from the ad to its banner, to the container view, to the fluid view inside. A null ad or a
// step of another type gives null, so it can be called on whatever a render returned, including
// nothing.
std::shared_ptr<GADFluidSizedAdView> fluidSizedView(const std::shared_ptr<platform::Object>& ad) {
    auto banner = std::dynamic_pointer_cast<GADBannerAd>(ad);
    auto container = banner ? std::dynamic_pointer_cast<GADContainerAdView>(banner->adView()) : nullptr;
    return container ? std::dynamic_pointer_cast<GADFluidSizedAdView>(container->view()) : nullptr;
}

// Renders without a server transaction and blocks until the completion has run. The checks inside
// are non-fatal, since GoogleTest's fatal assertions can't be used in a function that returns a
// value. After a failure the result still comes back, possibly with a null ad, so callers assert
// on the ad before they use it.
std::shared_ptr<Rendered> render(const std::shared_ptr<GADAdRendering>& renderer, const Value::Dictionary& configuration) {
    auto rendered = std::make_shared<Rendered>();
    renderer->renderWithServerTransaction(
        nullptr, withCreative(configuration),
        [rendered](std::optional<GADAds> ads, std::optional<GADErrors> errors, GADAdRenderingMetadata metadata) {
            rendered->adNetworkClassName = metadata.adNetworkClassName;
            // The ad is taken only when there is exactly one. With none or with two it stays null,
            // and the check after the wait reports it.
            if (ads && ads->size() == 1) rendered->ad = ads->front();
            // The height is read inside the completion on purpose of timing: read after the wait,
            // it could have been filled in later and would not show that the renderer held its
            // completion until the height was known.
            if (auto fluid = fluidSizedView(rendered->ad)) rendered->fluidHeightAtCompletion = fluid->contentHeight();
            rendered->errors = std::move(errors);
            rendered->done = true;
        });
    EXPECT_TRUE(adstest::waitUntil([&] { return rendered->done; }));
    EXPECT_FALSE(rendered->errors);
    EXPECT_TRUE(rendered->ad);
    return rendered;
}

// Goes from the content to its ad controller, which has to be a presenter, and on to the view
// controller that presenter holds. Either cast failing gives null. The content itself must not be
// null, as it is dereferenced at once.
std::shared_ptr<GADFullScreenAdViewController> viewControllerOf(const std::shared_ptr<GADFullScreenAdContent>& content) {
    auto presenter = std::dynamic_pointer_cast<GADAdPresenter>(content->adController());
    return presenter ? std::dynamic_pointer_cast<GADFullScreenAdViewController>(presenter->presenter()) : nullptr;
}

bool hasKind(const std::vector<std::string>& kinds, const std::string& kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Counts the recognizers and does not merely look for one, so the tests can tell a gesture
// attached twice from one attached once.
size_t debugRecognizers(const platform::UIView& view) {
    return std::count_if(view.gestureRecognizers().begin(), view.gestureRecognizers().end(), [](const auto& recognizer) {
        return std::dynamic_pointer_cast<GADTwoFingersLongPressGestureRecognizer>(recognizer) != nullptr;
    });
}

// An interstitial's content and the controller that shows it.
struct Interstitial {
    std::shared_ptr<GADFullScreenAdContent> content;
    std::shared_ptr<GADFullScreenAdViewController> controller;
};

class InlineRenderers : public adstest::WebAdUITest {
protected:
    // Renders an interstitial and unpacks it. Both checks are non-fatal because the function
    // returns a value, so either member may be null when it returns, and tests assert on the one
    // they need before dereferencing it.
    Interstitial renderInterstitial(const Value::Dictionary& configuration) {
        auto rendered = render(std::make_shared<GADInlineInterstitialAdRenderer>(), configuration);
        auto content = std::dynamic_pointer_cast<GADFullScreenAdContent>(rendered->ad);
        EXPECT_TRUE(content);
        auto controller = content ? viewControllerOf(content) : nullptr;
        EXPECT_TRUE(controller);
        return {content, controller};
    }
};

// A creative that holds its load until it has styled itself the way style libraries do it, by a
// rule added to its style sheet: its height changes without a change to its document, so its own
// reports never tell it and only asking the page does.
constexpr const char* kCreativeStyledBeforeItsLoadEnds =
    "<html><head><style></style></head><body style='margin:0'><div id='ad' style='height:20px'>ad</div>"
    "<script>"
    "function send(action) { window.webkit.messageHandlers.gadRARUHandler.postMessage('raru://sdk/' + action); }"
    "send('delayPageLoaded?start=1');"
    "window.addEventListener('load', function () { setTimeout(function () {"
    "  document.styleSheets[0].insertRule('#ad { height: 180px !important }', 0);"
    "  send('delayPageLoaded?stop=1');"
    "}, 100); });"
    "</script></body></html>";

// The ad size is fluid while the container is a fixed 320 by 50. The first render must complete
// with 137, the height of the default creative's div, and not with the container's 50. The banner
// also has to carry the content size monitor, which a fixed ad goes without.
TEST_F(InlineRenderers, AFluidBannerCompletesOnceItsContentHeightIsKnown) {
    Value::Dictionary fluid{{"ad_sizes", Value::array({Value::Dictionary{{"is_fluid_height", true}}})},
                            {"container_sizes", Value::array({Value::Dictionary{{"width", 320}, {"height", 50}}})}};
    auto rendered = render(std::make_shared<GADInlineBannerAdRenderer>(), fluid);
    auto banner = std::dynamic_pointer_cast<GADBannerAd>(rendered->ad);
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isFluid());
    ASSERT_TRUE(fluidSizedView(banner));
    EXPECT_EQ(rendered->fluidHeightAtCompletion, 137);
    // Setting "ad" here replaces the default creative for the second render. Its div starts at 20
    // pixels, and the inserted !important rule overrides that inline height with 180 about 100 ms
    // after the page's load event, just before the delay is stopped. A completion that used a
    // height measured before the stop would show 20.
    fluid["ad"] = Value::Dictionary{{"ad_html", kCreativeStyledBeforeItsLoadEnds}, {"ad_base_url", "https://ads.test.example/"}};
    EXPECT_EQ(render(std::make_shared<GADInlineBannerAdRenderer>(), fluid)->fluidHeightAtCompletion, 180);
    const auto kinds = banner->monitorKinds();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), "GADVideoActionMonitor");
    EXPECT_TRUE(hasKind(kinds, "GADContentSizeMonitor"));
    EXPECT_EQ(debugRecognizers(*banner->adView()), 1u);
}

// The reverse of the fluid banner: a fixed 300 by 250 ad in a fluid container. Whether a banner is
// fluid follows from the ad's size and not the container's, so isFluid is false and no content
// size monitor is made. The sized view keeps the height of 250 but gives no width of its own.
TEST_F(InlineRenderers, AFluidContainerHoldsAFixedAdAtItsHeightWithoutAWidth) {
    auto rendered = render(std::make_shared<GADInlineBannerAdRenderer>(),
                           {{"ad_sizes", Value::array({Value::Dictionary{{"width", 300}, {"height", 250}}})},
                            {"container_sizes", Value::array({Value::Dictionary{{"is_fluid_height", true}}})}});
    auto banner = std::dynamic_pointer_cast<GADBannerAd>(rendered->ad);
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isFluid());
    auto container = std::dynamic_pointer_cast<GADFluidContainerAdView>(banner->adView());
    ASSERT_TRUE(container);
    auto sized = std::dynamic_pointer_cast<GADSizedAdView>(container->view());
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->contentSize().width, platform::UIViewNoIntrinsicMetric);
    EXPECT_EQ(sized->contentSize().height, 250);
    EXPECT_FALSE(hasKind(banner->monitorKinds(), "GADContentSizeMonitor"));
}

TEST_F(InlineRenderers, ABannerCarriesItsFlagsAndItsMonitorsInTheirOrder) {
    // Without a server transaction there is no safe-browsing monitor, and the monitors that need
    // configuration keys or settings of their own (exposure, paid event, performance, manual
    // impression) are not made.
    struct Case {
        const char* name;
        Value::Dictionary configuration;
        bool collapsible;
        std::vector<std::string> monitors;
    };
    // The expected lists are compared whole, so a monitor that is added, dropped or moved fails
    // the case. The plain banner has 20 monitors. With the three flags on there are 22:
    // GADAdVerificationMonitor joins right after GADActiveViewMonitor, and GADScrollMonitor right
    // after GADRefreshMonitor. The rest keep their order.
    const Case cases[] = {
        {"plain",
         {},
         false,
         {"GADVideoActionMonitor", "GADExpandActionMonitor", "GADOpenActionMonitor", "GADInAppStoreMonitor",
          "GADOpenDeeplinkMonitor", "GADSignalsMonitor", "GADMRAIDActionMonitor", "GADViewVisibilityChangeMonitor",
          "GADIntermission", "GADAdLifecycleEventPingMonitor", "GADImpressionMonitor", "GADAnalyticsEventMonitor",
          "GADDebugGestureMonitor", "GADAppEventMonitor", "GADActiveViewMonitor", "GADViewVisibilityMonitor",
          "GADAdVisibilityMonitor", "GADOnePixelImpressionMonitor", "GADRefreshMonitor",
          "GADApplicationVolumeMonitor"}},
        {"collapsible, measured, scroll aware",
         {{"is_collapsible", true}, {"enable_omid", true}, {"is_scroll_aware", true}},
         true,
         {"GADVideoActionMonitor", "GADExpandActionMonitor", "GADOpenActionMonitor", "GADInAppStoreMonitor",
          "GADOpenDeeplinkMonitor", "GADSignalsMonitor", "GADMRAIDActionMonitor", "GADViewVisibilityChangeMonitor",
          "GADIntermission", "GADAdLifecycleEventPingMonitor", "GADImpressionMonitor", "GADAnalyticsEventMonitor",
          "GADDebugGestureMonitor", "GADAppEventMonitor", "GADActiveViewMonitor", "GADAdVerificationMonitor",
          "GADViewVisibilityMonitor", "GADAdVisibilityMonitor", "GADOnePixelImpressionMonitor", "GADRefreshMonitor",
          "GADScrollMonitor", "GADApplicationVolumeMonitor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, as the table is const and the sizes common to both cases are added
        // here.
        Value::Dictionary configuration = c.configuration;
        configuration["ad_sizes"] = Value::array({Value::Dictionary{{"width", 320}, {"height", 50}}});
        configuration["container_sizes"] = Value::array({Value::Dictionary{{"width", 320}, {"height", 50}}});
        auto rendered = render(std::make_shared<GADInlineBannerAdRenderer>(), configuration);
        auto banner = std::dynamic_pointer_cast<GADBannerAd>(rendered->ad);
        ASSERT_TRUE(banner);
        EXPECT_EQ(rendered->adNetworkClassName, "GADMAdapterZivireVoRovAds");
        EXPECT_EQ(banner->adFormat(), 0);
        EXPECT_EQ(banner->isCollapsible(), c.collapsible);
        EXPECT_FALSE(banner->isFluid());
        EXPECT_EQ(banner->monitorKinds(), c.monitors);
    }
}

// An initial state is sent only when "options" holds a "video" dictionary. An absent or
// non-dictionary value sends nothing, while an empty dictionary is enough to send the defaults:
// muted at the start, with neither custom controls nor click to expand. A given startMuted of
// false turns up as muteStart false.
TEST_F(InlineRenderers, ABannersCreativeIsToldItsInitialVideoStateOnlyWhenTheConfigurationHasVideoOptions) {
    // Records every video command the creative is sent.
    const Value::Dictionary recordingCreative{
        {"ad_html", "<html><body><script>window.commands = [];"
                    "function VIRA_ReceiveMessage(name, parameters) {"
                    "  if (name === 'pubVideoCmd') window.commands.push(JSON.stringify(parameters)); }"
                    "</script></body></html>"},
        {"ad_base_url", "https://ads.test.example/"}};
    // The play command doubles as an end marker. The test gives it after the load, so once it is
    // the last entry in the page's list, an initial state sent by the load must already be in
    // front of it. That is how a case can show that no such state was sent.
    const std::string play = R"({"action":"play"})";
    struct Case {
        const char* name;
        Value::Dictionary options;  // the configuration's "options", when any
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"no options", {}, {play}},
        {"video that is not a dictionary", {{"video", "muted"}}, {play}},
        {"empty video",
         {{"video", Value::Dictionary{}}},
         {R"({"action":"initialState","clickToExpandRequested":false,"customControlsRequested":false,"muteStart":true})",
          play}},
        {"video",
         {{"video", Value::Dictionary{{"startMuted", false}, {"clickToExpandRequested", true}}}},
         {R"({"action":"initialState","clickToExpandRequested":true,"customControlsRequested":false,"muteStart":false})",
          play}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value::Dictionary configuration{
            {"ad", recordingCreative},
            {"ad_sizes", Value::array({Value::Dictionary{{"width", 320}, {"height", 50}}})},
            {"container_sizes", Value::array({Value::Dictionary{{"width", 320}, {"height", 50}}})}};
        // An empty table entry leaves the "options" key out altogether, so the first case covers a
        // configuration without the key and not one with an empty dictionary.
        if (!c.options.empty()) configuration["options"] = c.options;
        auto banner = std::dynamic_pointer_cast<GADBannerAd>(
            render(std::make_shared<GADInlineBannerAdRenderer>(), configuration)->ad);
        ASSERT_TRUE(banner);
        auto webAdView = adstest::webAdViewIn(banner->adView());
        ASSERT_TRUE(webAdView);
        // A command given afterwards comes after whatever the load sent.
        banner->videoController()->play();
        // The recorded entries are JSON strings, so the last one can be compared with the play
        // text directly. If the marker never arrives, the comparison further down still runs on
        // what was received and shows the difference.
        const Value commands = adstest::pageValueUntil(webAdView, "window.commands", [&](const Value& v) {
            return v.isArray() && !v.asArray()->empty() && v.asArray()->back().stringValue() == play;
        });
        std::vector<Value> received, expected;
        // Both sides are parsed before they are compared, so the order of the keys in the page's
        // JSON makes no difference. An entry that doesn't parse is kept as its raw string, which
        // makes the comparison fail with the text visible. A result that is not an array counts as
        // no commands.
        for (const auto& command : commands.isArray() ? *commands.asArray() : Value::Array{}) {
            auto parsed = Value::fromJSON(command.stringValue());
            received.push_back(parsed ? parsed.value() : command);
        }
        for (const auto& command : c.commands) expected.push_back(Value::fromJSON(command).value());
        EXPECT_EQ(received, expected);
    }
}

// Each setting falls back by itself when its value can't be used. An orientation of "sideways"
// gives 30, the same mask as no orientation at all, a style of -1 gives 0, and a transition of 9
// gives CoverVertical. The middle case shows that usable values do arrive: the style number
// unchanged and transition 2 as CrossDissolve.
TEST_F(InlineRenderers, AnInterstitialsConfigurationReachesItsControllerAndOutOfRangeValuesLeaveTheDefaults) {
    struct Case {
        const char* name;
        Value::Dictionary configuration;
        platform::UIInterfaceOrientationMask orientations;
        unsigned long animationStyle;
        platform::UIModalTransitionStyle transition;
    };
    const Case cases[] = {
        {"nothing said", {}, 30, 0, platform::UIModalTransitionStyle::CoverVertical},
        {"landscape, animated, dissolving",
         {{"orientation", "landscape"}, {"close_button_animation_style", 5242880}, {"full_screen_transition_style", 2}},
         24, 5242880, platform::UIModalTransitionStyle::CrossDissolve},
        {"unknown orientation, negative style, unknown transition",
         {{"orientation", "sideways"}, {"close_button_animation_style", -1}, {"full_screen_transition_style", 9}},
         30, 0, platform::UIModalTransitionStyle::CoverVertical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto interstitial = renderInterstitial(c.configuration);
        ASSERT_TRUE(interstitial.controller);
        EXPECT_EQ(interstitial.controller->adOrientations(), c.orientations);
        EXPECT_EQ(interstitial.controller->closeButtonAnimationStyle(), c.animationStyle);
        EXPECT_EQ(interstitial.controller->modalTransitionStyle(), c.transition);
    }
}

// Checks the start of the monitor list, then one neighbouring pair, and then the complete order.
// The narrower checks come first so that a failure points at the relation that broke before the
// long comparison is printed.
TEST_F(InlineRenderers, AnInterstitialsMonitorsStartWithVideoActionsAndItsCreativeTakesTheDebugHold) {
    auto [content, controller] = renderInterstitial({{"ad_type", "interstitial"}});
    ASSERT_TRUE(controller);
    EXPECT_FALSE(content->isConsentForm());
    EXPECT_EQ(content->adFormat(), 1);
    const auto kinds = content->monitorKinds();
    // The two-element range built next would run past the end of a shorter list, so the size is
    // asserted first.
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 2),
              (std::vector<std::string>{"GADVideoActionMonitor", "GADOrientationMonitor"}));
    auto properties = std::find(kinds.begin(), kinds.end(), "GADFullScreenPropertiesActionMonitor");
    // Both iterators are checked before the second is dereferenced: the properties monitor has to
    // be found, and something has to follow it. Forming properties + 1 from the end iterator would
    // already be undefined.
    ASSERT_NE(properties, kinds.end());
    ASSERT_NE(properties + 1, kinds.end());
    EXPECT_EQ(*(properties + 1), "GADDebugGestureMonitor");
    EXPECT_FALSE(hasKind(kinds, "GADLocalStorageMonitor"));
    EXPECT_EQ(debugRecognizers(*controller->adView()), 1u);
    // The whole order, after the load's own (no server transaction: no safe-browsing monitor; no
    // video ping, exposure, paid event or performance keys or settings: none of those monitors).
    EXPECT_EQ(kinds, (std::vector<std::string>{
                         "GADVideoActionMonitor", "GADOrientationMonitor", "GADOpenActionMonitor", "GADInAppStoreMonitor",
                         "GADOpenDeeplinkMonitor", "GADSignalsMonitor", "GADMRAIDActionMonitor",
                         "GADViewVisibilityChangeMonitor", "GADExpandActionMonitor", "GADCustomCloseActionMonitor",
                         "GADAdCloseMonitor", "GADClosePresenterActionMonitor", "GADFullScreenPropertiesActionMonitor",
                         "GADDebugGestureMonitor", "GADIntermission", "GADAdLifecycleEventPingMonitor",
                         "GADImpressionMonitor", "GADAnalyticsEventMonitor", "GADDelayPageCloseMonitor",
                         "GADAppEventMonitor", "GADAdMetadataMonitor", "GADActiveViewMonitor",
                         "GADApplicationVolumeMonitor", "GADPresentationMonitor", "GADRewardedEventMonitor",
                         "GADViewVisibilityMonitor", "GADAdVisibilityMonitor", "GADScreenNameReporter",
                         "GADOnePixelImpressionMonitor"}));
}

// Consent changes the front of the list: GADLocalStorageMonitor comes ahead of
// GADVideoActionMonitor, whereas an ordinary interstitial starts with the video monitor and has no
// storage monitor. The identifier 7 must come through from the configuration unchanged.
TEST_F(InlineRenderers, AConsentInterstitialIsAConsentFormWithLocalStorage) {
    auto content = renderInterstitial({{"is_consent", true}, {"consent_form_action_identifier", 7}}).content;
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->isConsentForm());
    EXPECT_EQ(content->consentIdentifier(), 7);
    const auto kinds = content->monitorKinds();
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 2),
              (std::vector<std::string>{"GADLocalStorageMonitor", "GADVideoActionMonitor"}));
}

TEST_F(InlineRenderers, AClosableAreaSwitchedOffHidesTheCloseButtonAndItsCustomClose) {
    struct Case {
        const char* name;
        Value::Dictionary configuration;
        bool hidden;
    };
    // The two effects go together. With the area disabled the button is hidden and
    // GADCustomCloseActionMonitor is absent; otherwise the button shows and the monitor is there.
    // One flag per case therefore serves both checks, negated for the monitor.
    const Case cases[] = {
        {"closable", {}, false},
        {"closable area disabled", {{"is_closable_area_disabled", true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto interstitial = renderInterstitial(c.configuration);
        ASSERT_TRUE(interstitial.controller);
        EXPECT_EQ(interstitial.controller->closeButton()->isHidden(), c.hidden);
        EXPECT_EQ(hasKind(interstitial.content->monitorKinds(), "GADCustomCloseActionMonitor"), !c.hidden);
    }
}

// A creative that starts a delayed load and then cancels it.
constexpr const char* kCreativeCancellingItsLoad =
    "<html><body><script>"
    "function send(action) { window.webkit.messageHandlers.gadRARUHandler.postMessage('raru://sdk/' + action); }"
    "send('delayPageLoaded?start=1');"
    "send('delayPageLoaded?cancel=1');"
    "</script></body></html>";

// Lets one table drive both kinds of ad through their common interface. Two return statements are
// needed because the two make_shared results have different types, which a conditional expression
// could not join without a cast.
std::shared_ptr<GADAdRendering> rendererFor(bool interstitial) {
    if (interstitial) return std::make_shared<GADInlineInterstitialAdRenderer>();
    return std::make_shared<GADInlineBannerAdRenderer>();
}

// The sizes of a fixed 320 by 50 banner. Tests that loop over both renderers hand them to the
// interstitial one as well, so that the configurations differ in nothing but the case at hand.
Value::Dictionary bannerSizes() {
    return {{"ad_sizes", Value::array({Value::Dictionary{{"width", 320}, {"height", 50}}})},
            {"container_sizes", Value::array({Value::Dictionary{{"width", 320}, {"height", 50}}})}};
}

// Two ways for a load to fail, each through both renderers: networking refused before the SDK is
// initialized gives code 2, and a creative cancelling its own delayed load gives code 7. The
// outcome has to be one completion with one error and no ad.
TEST_F(InlineRenderers, ALoadErrorReachesTheCompletionAsItsOnlyErrorWithoutAnAd) {
    struct Case {
        const char* name;
        bool interstitial;
        bool networkingAllowed;
        const char* html;
        int64_t code;
        const char* description;
    };
    const char* refused = "SDK tried to perform a networking task before being initialized.";
    const char* cancelled = "Creative cancelled delay page load request.";
    const Case cases[] = {
        {"banner, networking refused", false, false, kCreative, 2, refused},
        {"interstitial, networking refused", true, false, kCreative, 2, refused},
        {"banner, creative cancels", false, true, kCreativeCancellingItsLoad, 7, cancelled},
        {"interstitial, creative cancels", true, true, kCreativeCancellingItsLoad, 7, cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for each case, in both directions, since the settings are shared: the refusal of
        // the first two cases would otherwise carry over to the last two, whose creatives have to
        // load before they can cancel.
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"allow_early_networking_before_init", Value(c.networkingAllowed)}});
        Value::Dictionary configuration = bannerSizes();
        configuration["ad"] = Value::Dictionary{{"ad_html", c.html}, {"ad_base_url", "https://ads.test.example/"}};
        int calls = 0;
        std::optional<GADAds> ads;
        std::optional<GADErrors> errors;
        // Kept, as whoever renders keeps it: the renderer holds the load's monitor.
        auto renderer = rendererFor(c.interstitial);
        // Calls the renderer directly because render() expects an ad and no errors, which is the
        // opposite of what these cases want.
        renderer->renderWithServerTransaction(
            nullptr, configuration, [&](std::optional<GADAds> a, std::optional<GADErrors> e, GADAdRenderingMetadata) {
                ++calls;
                ads = std::move(a);
                errors = std::move(e);
            });
        ASSERT_TRUE(adstest::waitUntil([&] { return calls > 0; }));
        // The wait ends at the first completion. This extra turn gives a second one the chance to
        // arrive, so that the count of 1 means something.
        pump();
        EXPECT_EQ(calls, 1);
        // Either no list at all or an empty one counts as having no ad.
        EXPECT_FALSE(ads && !ads->empty());
        ASSERT_TRUE(errors);
        ASSERT_EQ(errors->size(), 1u);
        EXPECT_EQ(errors->front().code(), c.code);
        EXPECT_EQ(errors->front().localizedDescription(), c.description);
    }
}

// The Active View units the creative is sent name the ad's format as its renderer gave it.
TEST_F(InlineRenderers, TheCreativesActiveViewUnitsNameTheFormatOfItsRenderer) {
    // The page keeps the format of the first unit in each update it is sent, which the test later
    // reads back from window.formats.
    const Value::Dictionary recordingCreative{
        {"ad_html", "<html><body><script>window.formats = [];"
                    "function VIRA_updateActiveView(update) { window.formats.push(update.units[0].adFormat); }"
                    "</script></body></html>"},
        {"ad_base_url", "https://ads.test.example/"}};
    struct Case {
        bool interstitial;
        const char* format;
    };
    for (const Case& c : {Case{false, "banner_mb"}, Case{true, "interstitial_mb"}}) {
        SCOPED_TRACE(c.format);
        Value::Dictionary configuration = bannerSizes();
        configuration["ad"] = recordingCreative;
        // The common base type serves both formats here. The two casts that follow find the web ad
        // view along the path that fits the ad: through the banner's view, or through the
        // interstitial's view controller.
        auto ad = std::dynamic_pointer_cast<GADAdContent>(render(rendererFor(c.interstitial), configuration)->ad);
        ASSERT_TRUE(ad);
        std::shared_ptr<GADWebAdView> webAdView;
        if (auto banner = std::dynamic_pointer_cast<GADBannerAd>(ad)) webAdView = adstest::webAdViewIn(banner->adView());
        if (auto content = std::dynamic_pointer_cast<GADFullScreenAdContent>(ad)) {
            auto controller = viewControllerOf(content);
            webAdView = controller ? adstest::webAdViewIn(controller->adView()) : nullptr;
        }
        ASSERT_TRUE(webAdView);
        // The creative asks for its units; the ad makes its impression and is seen.
        GADPostNotification("com.zivire.ad.action.received.trackActiveViewUnit", webAdView);
        // The request for units goes to the web ad view, while the impression and the viewability
        // change are posted on the ad itself. The creative is registered before the other two, so
        // it is already listening when they cause an update.
        GADPostNotification("com.zivire.ad.impression.did", ad);
        GADPostNotification("com.zivire.view.viewability.changed", ad, Value::Dictionary{});
        const Value formats = adstest::pageValueUntil(webAdView, "window.formats", [](const Value& v) {
            return v.isArray() && !v.asArray()->empty();
        });
        ASSERT_TRUE(formats.isArray() && !formats.asArray()->empty()) << formats.toJSON();
        // Waiting ends with the first format, but more may have been recorded by then. Each of
        // them has to match, so a right first update can't hide a wrong later one.
        for (const Value& format : *formats.asArray()) EXPECT_EQ(format, Value(c.format));
    }
}

// The refusals of a creative's own close image, as told to its web ad view.
struct CustomCloseRefusals {
    // Listens to one web ad view, so refusals for other ads are not counted. The callback holds a
    // pointer to this object, which must therefore stay in place and not be copied or moved while
    // it observes.
    explicit CustomCloseRefusals(const std::shared_ptr<GADWebAdView>& webAdView) {
        observers.addObserverForName("com.zivire.ad.action.received.custom-close-blocked", webAdView, nullptr,
                                     [this](const GADNotification&) { ++count; });
    }
    int count = 0;
    GADObserverCollection observers;
};

// The creative's wish for its own close image is refused where the configuration blocks it.
TEST_F(InlineRenderers, AnInterstitialsCustomCloseFollowsTheConfigurationsBlock) {
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "allowed");
        auto [content, controller] = renderInterstitial({{"is_custom_close_blocked", blocked}});
        ASSERT_TRUE(controller);
        auto webAdView = adstest::webAdViewIn(controller->adView());
        ASSERT_TRUE(webAdView);
        // The counter has to exist before the action is posted, or a refusal sent at once would be
        // missed.
        CustomCloseRefusals refusals(webAdView);
        // Posts the action as already received, skipping the page and its URL. The wish is the
        // string "1" in a nested "parameters" dictionary. When allowed, the button takes the
        // custom image and no refusal is told; when blocked, it keeps its own and exactly one
        // refusal is told.
        GADPostNotification("com.zivire.ad.action.received.customClose", webAdView,
                            Value::Dictionary{{"parameters", Value::dictionary({{"custom_close", "1"}})}});
        pump();
        EXPECT_EQ(controller->closeButton()->useCustomCloseImage(), !blocked);
        EXPECT_EQ(refusals.count, blocked ? 1 : 0);
    }
}

// Expanding, the banner's creative asks for its own close image: refused where the banner's
// configuration blocks it.
TEST_F(InlineRenderers, ABannersExpandFollowsTheConfigurationsCustomCloseBlock) {
    auto window = makeWindow(makeScene());
    // A presentation or a dismissal runs its course on the clock.
    auto settle = [&] {
        // Five steps of 0.5 move the test clock on by 2.5 seconds. The pump after each step runs
        // what has come due, including work that schedules more for a later step, which a single
        // jump might leave undone.
        for (int i = 0; i < 5; ++i) {
            clock_->advance(0.5);
            pump();
        }
    };
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "allowed");
        Value::Dictionary configuration = bannerSizes();
        configuration["is_custom_close_blocked"] = blocked;
        auto banner = std::dynamic_pointer_cast<GADBannerAd>(
            render(std::make_shared<GADInlineBannerAdRenderer>(), configuration)->ad);
        ASSERT_TRUE(banner && banner->rootViewControllerProvider());
        banner->adView()->setFrame(platform::CGRectMake(35, 400, 320, 50));
        // The banner needs a place in a window and a controller to present from. The provider is
        // given the window's root controller, which is why the expanded ad is looked for there as
        // the presented controller.
        window->rootViewController()->view()->addSubview(banner->adView());
        banner->rootViewControllerProvider()->updateViewController(window->rootViewController());
        // As the banner view does once its delegate has the ad: the creative's actions flow.
        GADPostNotification("com.zivire.ad.attached-format.did", banner);
        auto webAdView = adstest::webAdViewIn(banner->adView());
        ASSERT_TRUE(webAdView);
        CustomCloseRefusals refusals(webAdView);
        // Sends the expand action through the navigation callback, as the creative would by
        // following such a URL. The wish for its own close image travels along as
        // custom_close=true, so the block is tested on the expand path and not by a separate
        // customClose action.
        webAdView->webViewControllerShouldStartLoadWithRequest(
            *webAdView->webViewController(),
            platform::URLRequest(*platform::URL::fromString("raru://sdk/open?a=expand&custom_close=true")),
            platform::WKNavigationType::Other);
        settle();
        auto expanded = std::dynamic_pointer_cast<GADFullScreenAdViewController>(
            window->rootViewController()->presentedViewController());
        // The expansion must take place in both cases: a block refuses the creative's close image,
        // not the expand itself.
        ASSERT_TRUE(expanded);
        EXPECT_EQ(expanded->closeButton()->useCustomCloseImage(), !blocked);
        EXPECT_EQ(refusals.count, blocked ? 1 : 0);
        // Closes the expanded ad as a tap on its button would. The second pass presents from the
        // same root controller, so the dismissal has to be finished before it starts, and the
        // banner's view is then taken out of the window too.
        expanded->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
        settle();
        EXPECT_FALSE(window->rootViewController()->presentedViewController());
        banner->adView()->removeFromSuperview();
    }
}

}  // namespace
