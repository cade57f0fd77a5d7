// The per-request sources every ad request carries, the static-source factories and adders,
// the registry's small sources, and the click entry on click URLs of the ad server's hosts.

#include <gtest/gtest.h>

#include "AdsUITest.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/formats/banner/GADAdSize.h"
#include "ads/native/settings/GADNativeAdSettings.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "ads/request/signals/GADRegistrySignalSources.h"
#include "ads/request/signals/GADSpamSignals.h"
#include "ads/request/signals/GADStaticSignalSources.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/sheets/SKPaymentQueue.h"
#include "tests/ads/SDKConsole.h"

namespace {

using platform::Value;

// The source's signal, its block run here on the main thread.
std::optional<Value::Dictionary> signalOf(const std::shared_ptr<GADSignalSource>& source,
                                          const std::shared_ptr<platform::DispatchQueue>& expectedQueue) {
    // Both are out-parameters that getSignalUpdateQueue fills. The block is then called directly
    // instead of being sent to the queue, so the result is ready at once and the queue is just
    // compared.
    std::shared_ptr<platform::DispatchQueue> queue;
    GADSignalCreationBlock block;
    EXPECT_TRUE(source->getSignalUpdateQueue(queue, block));
    EXPECT_EQ(queue, expectedQueue);
    auto signal = block();
    // A block that returns no signal gives nullopt, while a signal that writes no entries gives an
    // empty dictionary. The tests below tell the two apart: payments with the setting off expect
    // nullopt, an invalid ad size expects an empty dictionary.
    if (!signal) return std::nullopt;
    Value::Dictionary dictionary;
    signal->addSignalEntriesToMutableDictionary(dictionary);
    return dictionary;
}

// signalOf compares queues as shared pointers, so the expected queue has to be the very object the
// source hands out, not one with equal properties.
const std::shared_ptr<platform::DispatchQueue>& globalQueue() { return platform::DispatchQueue::global(platform::QoS::Default); }
const std::shared_ptr<platform::DispatchQueue>& mainQueue() { return platform::DispatchQueue::main(); }

// The tests write to the settings singleton and to the payment queue's flag. Both are shared by
// the whole process, so the fixture puts them back after every test.
class SignalSourceFactories : public adstest::AdsUITest {
protected:
    // The shared state is restored before the base class takes its environment down. Without this,
    // a value such as as_domains would stay set for the next test in the process.
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        platform::SKPaymentQueue::setCanMakePayments(true);
        AdsUITest::TearDown();
    }
    // Merges one entry into the current settings. A later call with the same key replaces the
    // value, which the loop over the click entry settings relies on.
    static void setSetting(const char* key, Value value) {
        GADSettings::sharedInstance()->addEntriesFromDictionary({{key, std::move(value)}});
    }
};

TEST_F(SignalSourceFactories, CustomTemplateIdentifiersAreValidatedAndJoined) {
    // Created ahead of the source, so it is in place whether the messages are logged while the
    // source is built or while its block runs.
    adstest::SDKConsole console;
    // One input of each kind: a numeric string, a number, a non-numeric string and a dictionary.
    // The number is written as text, "abc" is kept despite its warning, and the dictionary is
    // dropped, which gives "12,34,abc".
    auto source = GADNativeCustomTemplatesSignalSource(
        {Value("12"), Value(34), Value("abc"), Value::dictionary({{"id", Value("56")}})});
    EXPECT_EQ(signalOf(source, globalQueue()), (Value::Dictionary{{"native_custom_templates", Value("12,34,abc")}}));
    size_t nonNumeric = 0, nonString = 0;
    for (const auto& entry : console.entries()) {
        // Adding the bool counts matching messages, so a warning logged twice fails the test just
        // as a missing one does.
        nonNumeric += entry.message == "<Zivire> Received non-numeric custom template ID. The template ID may be invalid: abc";
        // rfind with position 0 is a prefix test. The message goes on after the colon, and that
        // tail is left unchecked.
        nonString += entry.message.rfind("<Zivire> Received non-string custom template ID: ", 0) == 0;
    }
    EXPECT_EQ(nonNumeric, 1u);
    EXPECT_EQ(nonString, 1u);
}

TEST_F(SignalSourceFactories, AddersPutTheirSourcesUnderTheirKeys) {
    auto targeting = GADTargeting::make(GADRequest::request(), std::string("/6499/example/native"));
    // An empty list adds no source, so the key stays absent.
    GADAddCustomTemplateIDsSignalSource(*targeting, {});
    EXPECT_EQ(targeting->signalSources().count("ctid"), 0u);
    // A list with one unusable item still adds the source, and the source then writes nothing. The
    // adder looks at whether the list is empty; the items are judged by the source.
    GADAddCustomTemplateIDsSignalSource(*targeting, {Value::dictionary()});
    ASSERT_EQ(targeting->signalSources().count("ctid"), 1u);
    EXPECT_EQ(signalOf(targeting->signalSources().at("ctid"), globalQueue()), Value::Dictionary());

    // The names come out in alphabetical order, not in the order written here: "video",
    // "app_install" becomes "app_install", "video".
    GADAddNativeTemplatesSignalSource(*targeting, {"video", "app_install"});
    EXPECT_EQ(signalOf(targeting->signalSources().at("tn"), globalQueue()),
              (Value::Dictionary{{"native_templates", Value::array({Value("app_install"), Value("video")})}}));
    GADAddRewardedAdSignalSource(targeting);
    EXPECT_EQ(signalOf(targeting->signalSources().at("rwa"), globalQueue()),
              (Value::Dictionary{{"is_rewarded_ad", Value(true)}}));

    GADAddCommonSignalSources(targeting);
    // Presence is all that is checked here. One call has to register the whole set of six keys.
    for (const char* key : {"rs", "gesture", "skp", "scene_size", "safe_area", "ri"}) {
        EXPECT_EQ(targeting->signalSources().count(key), 1u) << key;
    }
}

TEST_F(SignalSourceFactories, BannerSizeAddersWriteTheSizeEntries) {
    // The expected entries fix the number types too: floating-point lengths and unsigned flags.
    const Value::Dictionary size320x50{{"width", Value(320.0)}, {"height", Value(50.0)}, {"flags", Value(0ull)}};
    // 128 is the 0x80 that inlineSize carries below, in decimal.
    const Value::Dictionary inline300{{"width", Value(300.0)}, {"height", Value(120.0)}, {"flags", Value(128ull)}};

    auto fixed = GADTargeting::make(GADRequest::request(), std::string("/6499/example/banner"));
    // The plain banner size does not carry the inline adaptive flag, so no source is added, rather
    // than one that says false.
    GADAddInlineAdaptiveSlotSignalSource(fixed, GADAdSizeBanner);
    EXPECT_EQ(fixed->signalSources().count("ins"), 0u);
    // As with custom template IDs, an empty list leaves the key out altogether.
    GADAddValidAdSizesSignalSource(fixed, {});
    EXPECT_EQ(fixed->signalSources().count("vas"), 0u);
    GADAddAdSizeSignalSource(fixed, GADAdSizeBanner);
    ASSERT_EQ(fixed->signalSources().count("as"), 1u);
    EXPECT_EQ(signalOf(fixed->signalSources().at("as"), globalQueue()), (Value::Dictionary{{"rq_sz", Value(size320x50)}}));
    // Adding under a key that is already taken replaces the source. The invalid size writes no
    // entries, so the 320x50 of the previous call must not show through.
    GADAddAdSizeSignalSource(fixed, GADAdSizeInvalid);
    EXPECT_EQ(signalOf(fixed->signalSources().at("as"), globalQueue()), Value::Dictionary());
    // A fluid size is described by its marker alone, without width, height or flags.
    GADAddAdSizeSignalSource(fixed, GADAdSizeFluid);
    EXPECT_EQ(signalOf(fixed->signalSources().at("as"), globalQueue()),
              (Value::Dictionary{{"rq_sz", Value::dictionary({{"is_fluid_height", Value(true)}})}}));

    auto adaptive = GADTargeting::make(GADRequest::request(), std::string("/6499/example/banner"));
    // The same adder that skipped the fixed banner accepts this size; what sets it apart is the
    // 0x80 flag.
    const GADAdSize inlineSize{{300, 120}, 0x80};
    GADAddInlineAdaptiveSlotSignalSource(adaptive, inlineSize);
    ASSERT_EQ(adaptive->signalSources().count("ins"), 1u);
    EXPECT_EQ(signalOf(adaptive->signalSources().at("ins"), globalQueue()),
              (Value::Dictionary{{"inline_adaptive_slot", Value(true)}}));
    // Boxed sizes that read back as the invalid size, and values that are no size, are left out.
    GADAddValidAdSizesSignalSource(adaptive, {GADAdSizeToNSValue(GADAdSizeBanner), Value("320x50"),
                                              GADAdSizeToNSValue(GADAdSizeInvalid), GADAdSizeToNSValue(inlineSize)});
    ASSERT_EQ(adaptive->signalSources().count("vas"), 1u);
    // Two of the four values survive, in the order they were given: the banner first, then the
    // inline size with flags 128.
    EXPECT_EQ(signalOf(adaptive->signalSources().at("vas"), globalQueue()),
              (Value::Dictionary{{"valid_ad_sizes", Value::array({Value(size320x50), Value(inline300)})}}));
}

TEST_F(SignalSourceFactories, NativeAdSettingsGoWithRequestsOncePerAdType) {
    auto targeting = GADTargeting::make(GADRequest::request(), std::string("zv-app-pub-1/native"));
    GADAddNativeAdSettingsSignalSource(*targeting);
    // With no ad type recorded the source is still registered, but its signal is empty.
    EXPECT_EQ(signalOf(targeting->signalSources().at("nas"), globalQueue()), Value::Dictionary{});
    auto& settings = GADNativeAdSettings::sharedInstance();
    // Type "6" is reported twice and "3" in between. The expected array has one entry per type,
    // ordered by ID, so neither the repeat nor the calling order shows.
    settings.mediaViewUnavailableToRenderMediaContentForAdType("6");
    settings.mediaViewUnavailableToRenderMediaContentForAdType("3");
    settings.mediaViewUnavailableToRenderMediaContentForAdType("6");
    // Added again under the same key, so the source read below is one made after the three calls
    // above.
    GADAddNativeAdSettingsSignalSource(*targeting);
    // The literal 0 parses as an integer, so the expected flag is a number and not a boolean.
    const Value expected = Value::fromJSON(R"({"native_advanced_settings": [{"template_id": "3", "uses_media_view": 0},
                                                                            {"template_id": "6", "uses_media_view": 0}]})")
                               .value();
    EXPECT_EQ(signalOf(targeting->signalSources().at("nas"), globalQueue()), *expected.asDictionary());
}

TEST_F(SignalSourceFactories, AnalyticsSourceGivesTheFrameworksIdentifiers) {
    // The identifiers are fixed answers of the analytics framework the tests run with. The same
    // "event-42" turns up in the click URL test below, where it fills a placeholder.
    EXPECT_EQ(signalOf(GADAnalyticsSignalSource(), mainQueue()),
              (Value::Dictionary{{"zmp_app_id", Value("1:analytics-app")},
                                 {"zbs_aiid", Value("instance-7")},
                                 {"zbs_aeid", Value("event-42")}}));
}

TEST_F(SignalSourceFactories, TwoRequestsCarryDifferentRequestIdentifiers) {
    // Each call makes its own source and runs its block once. value() and at() throw if the signal
    // or the key is missing, which also ends the test.
    auto first = signalOf(GADRequestIDSignalSource(), globalQueue()).value().at("request_id");
    auto second = signalOf(GADRequestIDSignalSource(), globalQueue()).value().at("request_id");
    // This has to be an ASSERT: asString() is dereferenced below, and that is valid for a string
    // value only.
    ASSERT_TRUE(first.isString() && second.isString());
    EXPECT_NE(first, second);
    // The identifier is a decimal number sent as text; a sign, a letter or a separator would be
    // found here.
    EXPECT_EQ(first.asString()->find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(SignalSourceFactories, ParentAdSourceGivesEmptyDictionariesForWhatIsMissing) {
    const Value::Dictionary common{{"a", Value(1)}};
    // The null ad configuration and the null signals still get their keys, with empty dictionaries
    // as values, so the signal has the same three keys whatever is missing.
    EXPECT_EQ(signalOf(GADParentAdSignalSource(&common, nullptr, nullptr), globalQueue()),
              (Value::Dictionary{{"parent_common_config", Value(common)},
                                 {"parent_ad_config", Value::dictionary()},
                                 {"parent_signals", Value::dictionary()}}));
}

TEST_F(SignalSourceFactories, PaymentsAnswerOnlyWhileTheSettingIsOnAndAskTheStoreOnce) {
    // With the setting at its default there is no signal at all, not a signal with a default
    // answer.
    EXPECT_EQ(signalOf(GADPaymentsSignalSource(), mainQueue()), std::nullopt);
    setSetting("gads:store:cmp", Value(true));
    EXPECT_EQ(signalOf(GADPaymentsSignalSource(), mainQueue()), (Value::Dictionary{{"cap_noiap", Value("0")}}));
    // The store would now answer differently, yet a newly requested source still gives "0". The
    // first answer is therefore kept beyond the single source and not asked for again.
    platform::SKPaymentQueue::setCanMakePayments(false);
    EXPECT_EQ(signalOf(GADPaymentsSignalSource(), mainQueue()), (Value::Dictionary{{"cap_noiap", Value("0")}}));
}

TEST_F(SignalSourceFactories, SceneAndSafeAreaComeFromTheTargetingsScene) {
    auto targeting = GADTargeting::make(GADRequest::request(), std::string("/6499/example/banner"));
    // No window exists yet, so neither source has anything to measure and both give no signal.
    EXPECT_EQ(signalOf(GADSceneBoundsSignalSource(targeting), mainQueue()), std::nullopt);
    EXPECT_EQ(signalOf(GADSafeAreaSignalSource(targeting), mainQueue()), std::nullopt);

    // The targeting is not handed this scene. The safe area source finds it by itself once a
    // window is there.
    auto window = makeWindow(makeScene());
    window->setSafeAreaInsets(platform::UIEdgeInsets{47, 0, 34, 0});
    // Lets pending main-thread work run, so the window and its insets have settled before they are
    // read.
    pump();
    const auto safeArea = signalOf(GADSafeAreaSignalSource(targeting), mainQueue());
    ASSERT_TRUE(safeArea.has_value());
    // UIEdgeInsets lists top, left, bottom, right, so {47, 0, 34, 0} means 47 at the top and 34 at
    // the bottom.
    EXPECT_EQ(safeArea->at("sam_t"), Value(47.0));
    EXPECT_EQ(safeArea->at("sam_b"), Value(34.0));
    EXPECT_EQ(safeArea->at("sam_l"), Value(0.0));
    EXPECT_EQ(safeArea->at("sam_r"), Value(0.0));
}

TEST_F(SignalSourceFactories, GestureSourceWritesTheModulesEntryAsOneNameAndValue) {
    const auto signal = signalOf(GADGestureSignalSource(), mainQueue());
    ASSERT_TRUE(signal.has_value());
    // The module produces one text of the form "tsig=<token>". The source has to split it into
    // name and value, so the dictionary holds a single key and the value is the bare token.
    ASSERT_EQ(signal->size(), 1u);
    const auto record = GADTouchSignals::decodeToken(*signal->at("tsig").asString());
    ASSERT_TRUE(record.has_value());
    // The test does not initialize the module itself; the version and the flags are the ones it is
    // set up with on the way to the source.
    EXPECT_EQ(record->at("v"), Value("vira-sdk-i-v12.1.0"));
    EXPECT_EQ(record->at("f"), Value::dictionary({{"key_1", Value(false)}}));
}

TEST_F(SignalSourceFactories, HostInDomainListIsAPlainSuffixTest) {
    // The setting is a string that holds a JSON array, not an array value.
    setSetting("as_domains", Value(R"(["zivire.example","doubleads.example"])"));
    struct Case {
        const char* url;
        bool listed;
    };
    // Only the end of the host is compared, without regard to the dots between labels. So
    // notzivire.example counts as listed, while zivire.example.org, which has the name at its
    // start, does not.
    for (const Case& c : {Case{"https://zivire.example/aclk", true}, Case{"https://ads.zivire.example/aclk", true},
                          Case{"https://notzivire.example/aclk", true}, Case{"https://zivire.example.org/aclk", false},
                          Case{"https://other.example/aclk", false}}) {
        EXPECT_EQ(GADIsHostInDomainList(platform::URL::fromString(c.url).value()), c.listed) << c.url;
    }
    // An empty array lists no host, so the URL that matched above is now refused.
    setSetting("as_domains", Value("[]"));
    EXPECT_FALSE(GADIsHostInDomainList(platform::URL::fromString("https://zivire.example/aclk").value()));
}

TEST_F(SignalSourceFactories, ClickURLsOfListedHostsGetTheClickEntry) {
    setSetting("as_domains", Value(R"(["zivire.example"])"));
    // Set explicitly, so the first URL below is left alone because of this value and not because
    // of whatever the default is.
    setSetting("enable_spam_signals_without_ai", Value(false));
    // Each URL meets one of the two conditions: the first has a listed host but no "ai", the
    // second has "ai" but an unlisted host. Either gap leaves the URL exactly as it was.
    for (const char* unchanged : {"https://zivire.example/aclk?x=1", "https://other.example/aclk?ai=AB12&x=1"}) {
        const auto url = platform::URL::fromString(unchanged).value();
        EXPECT_EQ(GADSpamSignalsForAdEvent(url, nullptr, nullptr).absoluteString(), unchanged);
    }
    const auto clicked =
        GADSpamSignalsForAdEvent(platform::URL::fromString("https://zivire.example/aclk?ai=AB12").value(), nullptr, nullptr);
    const std::string text = clicked.absoluteString();
    // The entry is a bare token after the last "&", without a name, so everything beyond this
    // prefix is the token.
    const std::string prefix = "https://zivire.example/aclk?ai=AB12&";
    // Stops the test on a mismatch, because substr() below throws when the text is shorter than
    // the prefix.
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    const auto record = GADTouchSignals::decodeToken(text.substr(prefix.size()));
    ASSERT_TRUE(record.has_value()) << text;
    EXPECT_EQ(record->at("ai"), Value("AB12"));
}

// The two settings that widen the click entry: clicks without "ai", and the touched view.
TEST_F(SignalSourceFactories, ClickEntrySettingsAddClicksWithoutAIAndTheView) {
    setSetting("as_domains", Value(R"(["zivire.example"])"));
    auto view = platform::UIView::make(platform::CGRect{{0, 0}, {320, 50}});
    const std::string prefix = "https://zivire.example/aclk?x=1&";
    // The first case shows that the view setting alone does not bring an entry to a URL without
    // "ai". The other two get the entry, and the view setting then decides whether the frame is in
    // it.
    const struct {
        bool withoutAI;
        bool withView;
        bool entry;
        bool viewRecorded;
    } cases[] = {{false, true, false, false}, {true, false, true, false}, {true, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.withoutAI) + "/" + std::to_string(c.withView));
        // Both settings are written in every round, so no value carries over from the case before.
        setSetting("enable_spam_signals_without_ai", Value(c.withoutAI));
        setSetting("gesture_view_api_enabled", Value(c.withView));
        const std::string text =
            GADSpamSignalsForAdEvent(platform::URL::fromString("https://zivire.example/aclk?x=1").value(), view, nullptr)
                .absoluteString();
        // There is no token to decode in this case; the URL must come back untouched.
        if (!c.entry) {
            EXPECT_EQ(text, "https://zivire.example/aclk?x=1");
            continue;
        }
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
        const auto record = GADTouchSignals::decodeToken(text.substr(prefix.size()));
        ASSERT_TRUE(record.has_value()) << text;
        // The key is there even though the URL has no "ai" parameter.
        EXPECT_EQ(record->at("ai"), Value(""));
        // The same view is passed in every round, so the presence of "vf" depends on the setting
        // and not on the argument.
        EXPECT_EQ(record->count("vf") == 1, c.viewRecorded);
    }
}

// The tests' analytics framework answers the ad event ID "event-42".
TEST_F(SignalSourceFactories, ClickURLsGetTheAnalyticsParametersFirst) {
    setSetting("as_domains", Value(R"(["zivire.example"])"));
    setSetting("enable_spam_signals_without_ai", Value(false));
    // A plain object is enough as the ad here; the analytics step needs nothing of a particular ad
    // type.
    auto ad = std::make_shared<platform::Object>();
    // %5B and %5D are the percent-encoded brackets, so the parameter's value is the placeholder
    // [gw_zbsaeid], and it is replaced where it stands. A URL without the placeholder gains no
    // parameter, as the last case shows.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        // Not a listed host: only the analytics step applies.
        {"https://other.example/aclk?zbs_aeid=%5Bgw_zbsaeid%5D&ai=AB12", "https://other.example/aclk?zbs_aeid=event-42&ai=AB12"},
        // Listed, but without "ai": the analytics step alone.
        {"https://zivire.example/aclk?zbs_aeid=%5Bgw_zbsaeid%5D", "https://zivire.example/aclk?zbs_aeid=event-42"},
        {"https://other.example/aclk?x=1", "https://other.example/aclk?x=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GADSpamSignalsForAdEvent(platform::URL::fromString(c.in).value(), nullptr, ad).absoluteString(), c.out)
            << c.in;
    }
    // A listed host with "ai" gets both: the tagged URL, then the click entry.
    const std::string both =
        GADSpamSignalsForAdEvent(platform::URL::fromString("https://zivire.example/aclk?zbs_aeid=%5Bgw_zbsaeid%5D&ai=CD34").value(),
                                 nullptr, ad)
            .absoluteString();
    // The placeholder is already filled in ahead of the token, so the click entry is appended to
    // the rewritten URL.
    const std::string prefix = "https://zivire.example/aclk?zbs_aeid=event-42&ai=CD34&";
    ASSERT_EQ(both.rfind(prefix, 0), 0u) << both;
    const auto record = GADTouchSignals::decodeToken(both.substr(prefix.size()));
    ASSERT_TRUE(record.has_value()) << both;
    EXPECT_EQ(record->at("ai"), Value("CD34"));
}

TEST_F(SignalSourceFactories, RegistrySourcesReportTheApplication) {
    EXPECT_EQ(signalOf(GADMultipleScenesSignalSource(), mainQueue()), (Value::Dictionary{{"multi_scene", Value(false)}}));
    EXPECT_EQ(signalOf(GADConsentFormActionSignalSource(), mainQueue()),
              (Value::Dictionary{{"consent_form_action_identifier", Value(0)}}));
    const auto first = GADPersistentStateSignalSource();
    // Compares pointers: both calls have to hand out one shared source.
    EXPECT_EQ(first, GADPersistentStateSignalSource());
    const auto loop = signalOf(first, globalQueue()).value();
    // Together with the three lookups below, the size shows that no other key is written. The
    // counts themselves are not fixed, just their types.
    EXPECT_EQ(loop.size(), 3u);
    EXPECT_TRUE(loop.at("sessions_without_flags").isInteger());
    EXPECT_TRUE(loop.at("crashes_without_flags").isInteger());
    EXPECT_TRUE(loop.at("did_reset").isBool());
}

}  // namespace
