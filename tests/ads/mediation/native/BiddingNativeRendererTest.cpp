// Bidding native ads: the adapter's native ad object as the SDK's native ad, the failure table,
// the impression decision and the adapter's reports.
#include <gtest/gtest.h>

#include <algorithm>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "TestMediatedNativeAd.h"
#include "TestMediationClasses.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/registry/GADMediationCredentials.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/mediation/render/GADRTBMediationNativeAdRenderer.h"
#include "ads/mediation/render/GADUnifiedMediationAdRenderer.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/options/GADNativeAdImageAdLoaderOptions.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIWindow.h"

using platform::Value;
using namespace mediationtest;
using nativetest::TestMediatedNativeAd;

namespace {

// Drives the native bidding renderer with a scripted adapter and checks the ad, errors, monitors
// and notifications that come out. A test writes its wishes into one shared script, then loads;
// the SDK creates the adapter, which reads the script, answers through the completion handler and
// leaves its configuration, event delegate and ad there for the test. The delegate and ad are held
// weakly, so ownership can be tested. The script, SDK settings and class registry are
// process-wide, so the fixtures reset the first two around each test. A second fixture adds a
// window for taps and asset checks.
enum class NativeAnswer { Ad, NotUnified, Error, Neither, Throw };

// A mediated ad that is no unified native ad.
struct PlainNativeAd : platform::Object, GADMediationNativeAd {};

// Carries orders to the adapter and evidence back. The first three fields and the answer count are
// set before a load; the rest are filled in during it.
struct NativeScript {
    NativeAnswer answer = NativeAnswer::Ad;
    // Three states matter here and in the next field: yes, no, and an adapter that doesn't say,
    // which is the empty default.
    std::optional<bool> clicksHandled;
    std::optional<bool> impressionsHandled;
    // Held strongly, so a test can inspect it after the load, and it stays alive until the script
    // is replaced.
    std::shared_ptr<GADMediationNativeAdConfiguration> configuration;
    // Weak, so that the script doesn't keep alive what the loaded ad is meant to own. A lock that
    // fails after a load means nobody in the SDK kept the delegate.
    std::weak_ptr<GADMediationNativeAdEventDelegate> delegate;
    std::weak_ptr<TestMediatedNativeAd> mediatedAd;
    // How many times the adapter answers within one load call; 2 imitates an adapter that calls
    // its completion handler twice.
    int answers = 1;
};

NativeScript& nativeScript() {
    static NativeScript shared;
    return shared;
}

// Stands for an ad network's adapter. It keeps no state of its own, since the renderer creates the
// instance by class name and the test can't reach it.
class TestNativeBiddingAdapter : public platform::Object, public GADMediationAdapter {
public:
    void loadNativeAdForAdConfiguration(std::shared_ptr<GADMediationNativeAdConfiguration> adConfiguration,
                                        GADMediationNativeLoadCompletionHandler completionHandler) override {
        NativeScript& script = nativeScript();
        script.configuration = adConfiguration;
        // Answers synchronously, before the load call returns. With two answers, each round makes
        // a new ad, and the script ends up pointing at the second round's ad and delegate.
        for (int i = 0; i < script.answers; ++i) {
            switch (script.answer) {
                case NativeAnswer::Ad: {
                    auto ad = std::make_shared<TestMediatedNativeAd>();
                    // Set before the completion handler is called, because the SDK may ask the ad
                    // who handles clicks and impressions as soon as it receives it.
                    ad->clicksHandled = script.clicksHandled;
                    ad->impressionsHandled = script.impressionsHandled;
                    script.mediatedAd = ad;
                    // The handler returns the delegate to which the adapter reports its events.
                    // Once this block ends, the adapter holds neither it nor the ad, so both live
                    // on only if the SDK keeps them.
                    script.delegate = completionHandler(ad, std::nullopt);
                    break;
                }
                case NativeAnswer::NotUnified:
                    script.delegate = completionHandler(std::make_shared<PlainNativeAd>(), std::nullopt);
                    break;
                case NativeAnswer::Error:
                    // The delegate returned for a failure is dropped here, and likewise in the
                    // case with neither ad nor error.
                    completionHandler(nullptr, platform::Error::withDescription("com.test.native", 7, "No native fill."));
                    break;
                case NativeAnswer::Neither: completionHandler(nullptr, std::nullopt); break;
                // Leaves the function without calling the completion handler, so the renderer
                // itself has to turn the exception into an answer.
                case NativeAnswer::Throw: throw std::runtime_error("adapter broke");
            }
        }
    }
};

// Prepares the registry and a fresh script for both fixtures. The adapter is registered once per
// process because the shared registry outlives each test, while the script is reset on every call.
void registerNativeAdapter() {
    static std::once_flag once;
    std::call_once(once, [] {
        GADAdapterClassBuilder::forType<TestNativeBiddingAdapter>("TestNativeBiddingAdapter")
            .conformsTo(kGADMediationAdapterProtocol)
            .implements(kGADLoadNativeSelector)
            .networkExtrasClass("TestBiddingExtras")
            .registerIn(platform::ClassRegistry::shared());
    });
    registerTestClasses();
    GADRegisterMediationRenderers();
    nativeScript() = NativeScript{};
}

// Returns a new dictionary on each call, so a test may add entries without affecting other cases.
// The data entry becomes the credentials and the native option becomes an image loader option,
// both checked further down.
Value::Dictionary configuration(const char* adapter = "TestNativeBiddingAdapter") {
    return {{"adapters", Value::array({Value(adapter)})},
            {"data", Value::dictionary({{"placement", "tides"}})},
            {"options", Value::dictionary({{"native", Value::dictionary({{"disable_image_loading", true}})}})}};
}

// The loaded ad of a render by the named renderer, which `renderer` keeps.
std::shared_ptr<GADInternalNativeAd> load(const Value::Dictionary& adConfiguration, RenderAnswers& answers,
                                          std::shared_ptr<GADAdRendering>& renderer,
                                          const char* rendererClass = kGADRTBMediationNativeAdRendererClassName) {
    // Created by class name through the registry, as the SDK's classes are looked up, so the same
    // helper can run either the bidding renderer or the picker. The caller's reference keeps the
    // renderer alive after the return.
    renderer = std::dynamic_pointer_cast<GADAdRendering>(platform::ClassRegistry::shared().create(rendererClass));
    renderer->renderWithServerTransaction(makeTransaction(), adConfiguration, answers.completion());
    // Null covers both a render that failed and one that gave no answer in time. A test that
    // expects failure must therefore also check the answer count.
    if (!answers.waitForCount(1) || !answers.ads(0)) return nullptr;
    return std::dynamic_pointer_cast<GADInternalNativeAd>(answers.ads(0)->at(0));
}

// For tests that need no window. It keeps the answers and the renderer as members, so they outlive
// a load and a test can release them when it chooses.
class BiddingNativeRendererTest : public ::testing::Test {
protected:
    void SetUp() override { registerNativeAdapter(); }
    // Settings and script are shared by the process, so a changed impression setting or a kept
    // configuration would otherwise reach the next test.
    void TearDown() override {
        nativeScript() = NativeScript{};
        GADSettings::sharedInstance()->resetToDefaults();
    }

    std::shared_ptr<GADInternalNativeAd> load(const Value::Dictionary& adConfiguration,
                                              const char* rendererClass = kGADRTBMediationNativeAdRendererClassName) {
        // The leading colons pick the free function; without them the name would resolve to this
        // member.
        return ::load(adConfiguration, answers_, renderer_, rendererClass);
    }
    // Keeps the wanted kinds in the order the ad lists them, not in the order asked. Comparisons
    // therefore check order too, and a wanted kind that is missing from the result was not
    // attached.
    static std::vector<std::string> kinds(const std::shared_ptr<GADInternalNativeAd>& ad, std::vector<std::string> wanted) {
        std::vector<std::string> found;
        for (const auto& kind : ad->monitorKinds()) {
            if (std::find(wanted.begin(), wanted.end(), kind) != wanted.end()) found.push_back(kind);
        }
        return found;
    }

    RenderAnswers answers_;
    std::shared_ptr<GADAdRendering> renderer_;
};

TEST_F(BiddingNativeRendererTest, TheAdaptersNativeAdBecomesTheSDKsNativeAd) {
    auto ad = load(configuration());
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->assets()->headline(), std::optional<std::string>("Tide tables"));
    EXPECT_EQ(ad->adConfigurationAdType(), std::optional<std::string>("6"));
    EXPECT_EQ(answers_.metadata(0).adNetworkClassName, "TestNativeBiddingAdapter");
    // Seven kinds are asked for and six expected: the one-pixel monitor must be absent, because
    // the bidding impression monitor takes its place by default.
    EXPECT_EQ(kinds(ad, {"GADRTBMediationNativeAdRenderer", "GADMediationAdapter", "GADMediatedUnifiedNativeAd",
                         "GADMediatedNativeAdMonitor", "GADNativeAdViewMonitor", "GADRTBNativeImpressionMonitor",
                         "GADOnePixelImpressionMonitor"}),
              (std::vector<std::string>{"GADRTBMediationNativeAdRenderer", "GADMediationAdapter",
                                        "GADMediatedUnifiedNativeAd", "GADMediatedNativeAdMonitor", "GADNativeAdViewMonitor",
                                        "GADRTBNativeImpressionMonitor"}));

    // From here on the checks concern what the adapter was given, as opposed to what the SDK made
    // of its ad.
    const auto& configuration = nativeScript().configuration;
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->credentials()->format(), 3);
    EXPECT_EQ(configuration->credentials()->settings(), (Value::Dictionary{{"placement", Value("tides")}}));
    EXPECT_EQ(configuration->extras(), biddingExtras());
    // One option came from the configuration's native entry, yet three arrive, with the image
    // option expected at the front.
    ASSERT_EQ(configuration->options().size(), 3u);
    auto imageOptions = std::dynamic_pointer_cast<GADNativeAdImageAdLoaderOptions>(configuration->options().front());
    ASSERT_TRUE(imageOptions);
    EXPECT_TRUE(imageOptions->disableImageLoading());
    // Adapter and ad must share one provider, so that a view controller found through the ad's
    // view is the one the adapter presents from.
    EXPECT_EQ(configuration->viewControllerProvider(), ad->rootViewControllerProvider());
    EXPECT_TRUE(nativeScript().delegate.lock());
}

// Each row takes one way to fail. An adapter's own error passes through with its domain, code and
// text; a bad or missing answer gets the internal domain with code 1; an adapter that can't be
// found, created or used for native loads gets code 8 in the public domain.
TEST_F(BiddingNativeRendererTest, FailuresAnswerWithTheirError) {
    struct Case {
        const char* name;
        NativeAnswer answer;
        const char* adapter;
        std::string domain;
        int64_t code;
        std::string description;
    } cases[] = {
        {"adapter error", NativeAnswer::Error, "TestNativeBiddingAdapter", "com.test.native", 7, "No native fill."},
        {"neither ad nor error", NativeAnswer::Neither, "TestNativeBiddingAdapter", "com.zivire.vorov.internal", 1,
         "Mediation error."},
        {"not a unified native ad", NativeAnswer::NotUnified, "TestNativeBiddingAdapter", "com.zivire.vorov.internal", 1,
         "Mediated native ad does not conform to any expected protocol."},
        {"adapter throws", NativeAnswer::Throw, "TestNativeBiddingAdapter", "com.zivire.vorov.internal", 1,
         "Mediation error."},
        {"no adapter", NativeAnswer::Ad, "NoSuchAdapter", "com.zivire.vorov", 8,
         "Cannot find an ad network adapter with the name(s): NoSuchAdapter. Remember to link all required ad "
         "network adapters and SDKs, and set -ObjC in the 'Other Linker Flags' setting of your build target."},
        {"no adapter instance", NativeAnswer::Ad, "TestUninstantiableBiddingAdapter", "com.zivire.vorov", 8,
         "Request Error: Cannot find an ad network adapter for mediation."},
        {"adapter without native loads", NativeAnswer::Ad, "TestBiddingAdapter", "com.zivire.vorov", 8,
         "Ad network adapter TestBiddingAdapter implements an old API. Please update the adapter."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nativeScript().answer = c.answer;
        // Fresh for each case, so the count of one below can't include an answer from the row
        // before.
        RenderAnswers answers;
        std::shared_ptr<GADAdRendering> renderer;
        EXPECT_FALSE(::load(configuration(c.adapter), answers, renderer));
        // A null ad alone could also mean a timeout; exactly one answer shows that the failure was
        // reported, and reported once.
        ASSERT_EQ(answers.count(), 1u);
        EXPECT_FALSE(answers.ads(0).has_value());
        ASSERT_TRUE(answers.errors(0).has_value());
        ASSERT_EQ(answers.errors(0)->size(), 1u);
        EXPECT_EQ(answers.errors(0)->at(0).domain(), c.domain);
        EXPECT_EQ(answers.errors(0)->at(0).code(), c.code);
        EXPECT_EQ(answers.errors(0)->at(0).localizedDescription(), c.description);
        // After a failure nothing may still hold an event delegate, including the one handed out
        // for the ad that is no unified native ad.
        EXPECT_FALSE(nativeScript().delegate.lock());
    }
}

// Runs the renderer with an adapter instance already kept by the request. Both a regular adapter
// and an instance whose class is not a mediation adapter must be asked, rather than a new one
// being created.
TEST_F(BiddingNativeRendererTest, AnyInstanceTheRequestKeptIsUsed) {
    for (bool unlistedKept : {false, true}) {
        SCOPED_TRACE(unlistedKept ? "kept instance of no mediation adapter class" : "kept adapter");
        EXPECT_TRUE(rendererAskedTheKeptInstance(kGADRTBMediationNativeAdRendererClassName,
                                                 configuration("TestKeptBiddingAdapter"), unlistedKept));
    }
}

// The second completion call must be ignored, or the publisher would receive two ads for one
// request.
TEST_F(BiddingNativeRendererTest, AnAdapterThatAnswersTwiceLoadsOneAd) {
    nativeScript().answers = 2;
    auto ad = load(configuration());
    ASSERT_TRUE(ad);
    EXPECT_EQ(answers_.count(), 1u);  // both answers came within the load call
}

// The adapter's word comes first: if it counts impressions, no SDK monitor is attached, whatever
// the setting. Otherwise, silence included, the setting chooses between the bidding monitor and
// the one-pixel monitor, so there is one counter and not two.
TEST_F(BiddingNativeRendererTest, WhoCountsTheImpressionDecidesTheImpressionMonitor) {
    const std::vector<std::string> monitors{"GADRTBNativeImpressionMonitor", "GADOnePixelImpressionMonitor"};
    struct Case {
        const char* name;
        std::optional<bool> adapterHandlesImpressions;
        bool biddingMonitorSetting;
        std::vector<std::string> attached;
    } cases[] = {
        {"adapter counts", true, true, {}},
        {"SDK counts", false, true, {"GADRTBNativeImpressionMonitor"}},
        {"adapter does not say", std::nullopt, true, {"GADRTBNativeImpressionMonitor"}},
        {"bidding monitor off", false, false, {"GADOnePixelImpressionMonitor"}},
        {"adapter counts, bidding monitor off", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nativeScript().impressionsHandled = c.adapterHandlesImpressions;
        // Set before the load, since the choice shows in the monitors already attached to the
        // loaded ad.
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"native_rtb_impression_monitor", Value(c.biddingMonitorSetting)}});
        // Without this, the helper's wait for one answer would be met by the previous round, and
        // it would return that round's ad.
        answers_.clear();
        auto ad = load(configuration());
        ASSERT_TRUE(ad);
        EXPECT_EQ(kinds(ad, monitors), c.attached);
    }
}

// Each delegate call must post its notification once, with the adapter's ad as the object and not
// the SDK's ad. Listeners that filter by sender depend on this.
TEST_F(BiddingNativeRendererTest, AdapterReportsPostWithTheAdaptersAdAsSender) {
    auto ad = load(configuration());
    ASSERT_TRUE(ad);
    // The loaded ad keeps both objects alive, so these locks succeed after the adapter's load has
    // returned.
    auto events = nativeScript().delegate.lock();
    ASSERT_TRUE(events);
    auto mediated = nativeScript().mediatedAd.lock();
    ASSERT_TRUE(mediated);
    using Report = void (*)(GADMediationNativeAdEventDelegate&);
    // Lambdas without captures convert to plain function pointers, which lets one table hold all
    // the reports. A failed presentation shares its name with a finished dismissal, so those who
    // wait for the screen to be free again need just one notification.
    const std::pair<Report, const char*> cases[] = {
        {[](GADMediationNativeAdEventDelegate& d) { d.reportImpression(); }, "com.zivire.ad.mediation-adapter.impression.did"},
        {[](GADMediationNativeAdEventDelegate& d) { d.reportClick(); }, "com.zivire.mediated-native.click.did"},
        {[](GADMediationNativeAdEventDelegate& d) { d.willPresentFullScreenView(); }, "com.zivire.mediated-native.present.will"},
        {[](GADMediationNativeAdEventDelegate& d) { d.willDismissFullScreenView(); }, "com.zivire.mediated-native.dismiss.will"},
        {[](GADMediationNativeAdEventDelegate& d) { d.didDismissFullScreenView(); }, "com.zivire.mediated-native.dismiss.did"},
        {[](GADMediationNativeAdEventDelegate& d) { d.didFailToPresentWithError(platform::Error("com.test.native", 3)); },
         "com.zivire.mediated-native.dismiss.did"},
        {[](GADMediationNativeAdEventDelegate& d) { d.didPlayVideo(); }, "com.zivire.mediated-native.play-video.did"},
        {[](GADMediationNativeAdEventDelegate& d) { d.didPauseVideo(); }, "com.zivire.mediated-native.pause-video.did"},
        {[](GADMediationNativeAdEventDelegate& d) { d.didEndVideo(); }, "com.zivire.mediated-native.end-video.did"},
        {[](GADMediationNativeAdEventDelegate& d) { d.didMuteVideo(); }, "com.zivire.mediated-native.mute-video.did"},
        {[](GADMediationNativeAdEventDelegate& d) { d.didUnmuteVideo(); }, "com.zivire.mediated-native.unmute-video.did"},
    };
    for (const auto& [report, name] : cases) {
        SCOPED_TRACE(name);
        // A new recorder for each row listens to that row's name alone, so its single entry can be
        // read at index 0.
        Notifications notifications({name});
        report(*events);
        ASSERT_EQ(notifications.count(name), 1u);
        EXPECT_EQ(notifications.all().at(0).object, mediated);
        EXPECT_TRUE(notifications.all().at(0).userInfo.size() <= 1u);  // the bus's timestamp only
    }
}

// Two reports from the adapter must give at most one ad click. They count only if the adapter has
// said that it handles clicks; if it says no or nothing, its reports leave the ad's click count at
// 0, as the SDK detects the taps itself.
TEST_F(BiddingNativeRendererTest, AnAdWhoseAdapterDoesNotSayItHandlesClicksLeavesClicksToTheSDK) {
    struct Case {
        const char* name;
        std::optional<bool> adapterHandlesClicks;
        size_t adClicks;
    } cases[] = {
        {"adapter handles clicks", true, 1},
        {"adapter does not", false, 0},
        {"adapter does not say", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nativeScript().clicksHandled = c.adapterHandlesClicks;
        answers_.clear();
        auto ad = load(configuration());
        ASSERT_TRUE(ad);
        Notifications notifications({"com.zivire.ad.click.did"});
        nativeScript().delegate.lock()->reportClick();
        nativeScript().delegate.lock()->reportClick();
        EXPECT_EQ(notifications.count("com.zivire.ad.click.did"), c.adClicks);
    }
}

// Ownership runs from the loaded ad to everything behind it: a publisher who keeps just the ad
// must still get the adapter's events, and dropping the ad must free the rest.
TEST_F(BiddingNativeRendererTest, TheLoadedAdOwnsTheRendererTheAdapterAndTheAdaptersAd) {
    auto ad = load(configuration());
    ASSERT_TRUE(ad);
    std::weak_ptr<GADMediationNativeAdEventDelegate> events = nativeScript().delegate;
    std::weak_ptr<TestMediatedNativeAd> mediated = nativeScript().mediatedAd;
    // The fixture's renderer and recorded answers also hold references, the answers to the ad
    // itself. Both must go first, or the checks would prove nothing about the ad's own hold.
    renderer_.reset();
    answers_.clear();
    EXPECT_FALSE(events.expired());
    EXPECT_FALSE(mediated.expired());
    ad.reset();
    // Polls, because the last references may be released a little after the ad. The script still
    // holds the adapter's configuration, so this also shows that the configuration keeps neither
    // object alive.
    EXPECT_TRUE(adstest::waitUntil([&] { return events.expired() && mediated.expired(); }));
}

// Same adapter and configuration, but started through the unified renderer. Getting the scripted
// headline back shows that it passed the load on to an adapter of the new protocol.
TEST_F(BiddingNativeRendererTest, TheNativePickerSendsANewProtocolAdapterHere) {
    auto ad = load(configuration(), kGADUnifiedMediationNativeAdRendererClassName);
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->assets()->headline(), std::optional<std::string>("Tide tables"));
}

// Taps on the ad's view, with the ad registered in a window.
class BiddingNativeTapTest : public adstest::AdsUITest {
protected:
    // The base fixture comes first, as the window and clock used below belong to it. Turning off
    // the next-runloop setting makes view tracking start within the registration call, so the
    // tests can check results straight after it.
    void SetUp() override {
        AdsUITest::SetUp();
        registerNativeAdapter();
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"track_view_next_runloop", Value(false)}});
    }
    void TearDown() override {
        nativeScript() = NativeScript{};
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
    // Registers the ad's view, with its headline "3001" at (10, 10) inside, at (0, 100) in a new window.
    void registerAdView(const std::shared_ptr<GADInternalNativeAd>& ad) {
        // The member keeps the window, and with it the views, alive after this helper returns.
        // Each call replaces the window of the case before.
        window_ = makeWindow(makeScene());
        auto adView = platform::UIView::make(platform::CGRectMake(0, 100, 300, 250));
        auto headline = platform::UIView::make(platform::CGRectMake(10, 10, 200, 30));
        window_->addSubview(adView);
        adView->addSubview(headline);
        auto tracker = std::make_shared<GADNativeAssetViewTracker>();
        // The asset must be known to its tracker before the ad view is registered, since that step
        // looks at the assets: a tap is matched to one and the required assets are checked.
        tracker->registerClickableAssetViews({{"3001", headline}}, {});
        GADNativeAdViewTracker::sharedInstance()->registerAdView(adView, tracker, ad);
    }

    std::shared_ptr<platform::UIWindow> window_;
};

// The counterpart of the click report test, seen from the SDK's side. A tap becomes an unapproved
// click unless the adapter has claimed clicks, so that a tap is handled by one side and not by
// both.
TEST_F(BiddingNativeTapTest, TapsAreTheSDKsUnlessTheAdapterSaysItHandlesClicks) {
    struct Case {
        const char* name;
        std::optional<bool> adapterHandlesClicks;
        size_t unapprovedClicks;
    } cases[] = {
        {"adapter handles clicks", true, 0},
        {"adapter does not", false, 1},
        {"adapter does not say", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nativeScript().clicksHandled = c.adapterHandlesClicks;
        RenderAnswers answers;
        std::shared_ptr<GADAdRendering> renderer;
        auto ad = load(configuration(), answers, renderer);
        ASSERT_TRUE(ad);
        registerAdView(ad);
        Notifications notifications({"com.zivire.native-ad.unapproved-click.did"});
        // Moves the test's clock on between registration and tap, so the tap doesn't fall at the
        // very moment the view was registered.
        clock_->advance(1);
        // The headline starts at (10, 10) inside an ad view placed at (0, 100), so in the window
        // it spans x 10 to 210 and y 110 to 140. The point (50, 125) lies inside it.
        window_->tap(platform::CGPointMake(50, 125));
        EXPECT_EQ(notifications.count("com.zivire.native-ad.unapproved-click.did"), c.unapprovedClicks);
        // The tracker is shared by the process, so the ad is taken out before the next case
        // registers its own.
        GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad);
        answers.clear();
    }
}

// The configuration's required assets reach the bidding impression decision: a headline shown in
// a plain view where only an image view is allowed is reported, and no impression follows; asked
// to, the decision also waits for the headline's own view to be seen.
TEST_F(BiddingNativeTapTest, TheConfigurationsRequiredAssetsAreCheckedWhenTheAdViewIsRegistered) {
    // Opens the way for the asset visibility check in general; each case's configuration then says
    // whether its ad asks for it.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"check_native_asset_viewability", Value(true)}});
    const Value headlineInAnyView = Value::dictionary({{"3001", Value::array({Value("UIView")})}});
    struct Case {
        const char* name;
        std::optional<Value> requiredAssets;
        bool assetViewability;
        size_t errors;
        size_t impressions;  // once the ad is visible
    } cases[] = {
        {"headline required in an image view", Value::dictionary({{"3001", Value::array({Value("UIImageView")})}}), false,
         1, 0},
        {"headline required in any view", headlineInAnyView, false, 0, 1},
        {"headline required in any view, and seen", headlineInAnyView, true, 0, 0},
        {"no required assets", std::nullopt, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto adConfiguration = configuration();
        // The key is left out altogether in the last case, which tests a configuration without
        // requirements and not one with an empty list.
        if (c.requiredAssets) adConfiguration["rtb_native_required_assets"] = *c.requiredAssets;
        adConfiguration["native_required_asset_viewability"] = Value(c.assetViewability);
        RenderAnswers answers;
        std::shared_ptr<GADAdRendering> renderer;
        auto ad = load(adConfiguration, answers, renderer);
        ASSERT_TRUE(ad);
        // Must listen before the ad view is registered, because the error is posted during that
        // call.
        Notifications notifications({"com.zivire.mt.native-ad.native-required-asset-error.did"});
        registerAdView(ad);
        ASSERT_EQ(notifications.count("com.zivire.mt.native-ad.native-required-asset-error.did"), c.errors);
        if (c.errors) EXPECT_EQ(notifications.all().at(0).object, ad);
        Notifications impressions({"com.zivire.ad.one-pixel-impression.did"});
        // Posts the visibility change by hand in place of real on-screen tracking. It speaks for
        // the ad as a whole and not for the headline's view, which is why the third case still
        // counts no impression.
        GADPostNotification("com.zivire.mt.ad.visibility.changed", ad, Value::Dictionary{{"visible", Value(true)}});
        EXPECT_EQ(impressions.count("com.zivire.ad.one-pixel-impression.did"), c.impressions);
        GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad);
        answers.clear();
    }
}

}  // namespace
