// The request keys that targeting writes into the signal dictionary, and its signal sources.

#include <gtest/gtest.h>

#include <functional>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/load/GADAdLoaderOptions.h"
#include "ads/request/load/GADExtras.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/query/GADQueryInfo.h"
#include "ads/request/query/GADQueryInfoCollection.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "platform/core/DispatchQueue.h"
#include "tests/ads/SDKConsole.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

using platform::Value;

// Options whose request parameters the test chooses, so that the table can check how the
// parameters of several options are merged.
class ParameterOptions : public GADAdLoaderOptions {
public:
    explicit ParameterOptions(Value::Dictionary parameters) : parameters_(std::move(parameters)) {}
    // Returns a copy, so a caller that merges or edits the result cannot change the stored
    // parameters.
    std::optional<Value::Dictionary> requestParameters() const override { return parameters_; }

private:
    Value::Dictionary parameters_;
};

// Stands for extras that belong to a third-party adapter, as opposed to GADExtras. The last test
// also refers to this class by its name as a string, so renaming it means changing that string as
// well.
class OtherNetworkExtras : public GADAdNetworkExtras {};

// Much of what targeting writes comes from process-wide objects: the request configuration, the
// application, the stored settings and the settings object. The fixture puts these back so that no
// test sees values set by another.
class Targeting : public ::testing::Test {
protected:
    // Runs after each test, and the keys table also calls it after each row, so it must be
    // harmless to run repeatedly. Shared state that a new row or test sets has to be undone here.
    void TearDown() override {
        const auto& configuration = GADRequestConfiguration::sharedInstance();
        configuration->setTagForUnderAgeOfConsent(std::nullopt);
        configuration->setTagForChildDirectedTreatment(std::nullopt);
        configuration->setPublisherPrivacyPersonalizationState(0);
        configuration->setMaxAdContentRating(std::nullopt);
        const auto& application = GADApplication::sharedInstance();
        application->setTroubleShootingEnabled(false);
        application->setDebugDeviceIsLinked(false);
        application->setInAppPreviewCreativeToken("");
        GADSQLStorage::sharedInstance()->setString("", "common_settings");
        GADSettings::sharedInstance()->resetToDefaults();
    }

    // Starts from an empty dictionary on each call, so the result holds only what this targeting
    // wrote.
    static Value::Dictionary entries(const GADTargeting& targeting) {
        Value::Dictionary dictionary;
        targeting.addSignalEntriesToMutableDictionary(dictionary);
        return dictionary;
    }
};

// Each row runs in three stages: prepare the request and shared state, make the targeting, then
// adjust it. The complete dictionary is compared, so an unexpected extra key fails a row just as a
// missing one does.
TEST_F(Targeting, RequestKeysTable) {
    struct Case {
        const char* name;
        // Fills the request (and the shared state) before the targeting is made.
        std::function<void(GADRequest&)> request;
        // None and empty text must act alike: neither brings a slotname or the two other ad unit
        // keys. With "x" all three appear, the forwarded settings as an empty array and the
        // statistics as an empty dictionary.
        std::optional<std::string> adUnitID;
        // Then changes the targeting.
        std::function<void(GADTargeting&)> targeting;
        // The entries beyond those of an empty request; a null value removes one of those.
        Value::Dictionary expected;
    };
    // Rows that skip a stage need a callable that does nothing, because calling an empty
    // std::function throws.
    const auto none = [](GADRequest&) {};
    const auto unchanged = [](GADTargeting&) {};
    // Texts are trimmed, but what happens to blank ones depends on the key: a content URL of
    // spaces is left out, while a publisher ID of spaces is still sent as an empty ppid.
    const Case cases[] = {
        {"empty request", none, std::nullopt, unchanged, {}},
        // An ad unit brings its forwarded settings (none here) and its quality statistics (none yet).
        {"ad unit", none, "x", unchanged,
         {{"slotname", Value("x")}, {"fwd_cld", Value::array()}, {"ad_unit_quality_signals", Value::dictionary()}}},
        {"empty ad unit", none, "", unchanged, {}},
        {"content URL of spaces", [](GADRequest& r) { r.setContentURL("   \n "); }, std::nullopt, unchanged, {}},
        {"content URL trimmed", [](GADRequest& r) { r.setContentURL(" https://content.example/a \n"); },
         std::nullopt, unchanged, {{"url", Value("https://content.example/a")}}},
        {"publisher ID of spaces", [](GADRequest& r) { r.setPublisherProvidedID("   "); }, std::nullopt, unchanged,
         {{"ppid", Value("")}}},
        {"publisher ID trimmed", [](GADRequest& r) { r.setPublisherProvidedID(" pub-1\n"); }, std::nullopt,
         unchanged, {{"ppid", Value("pub-1")}}},
        {"exclusions alone", [](GADRequest& r) { r.setCategoryExclusions(GADRequest::Strings{"c1", "c2"}); },
         std::nullopt, unchanged,
         {{"custom_targeting", Value::dictionary({{"excl_cat", Value::array({Value("c1"), Value("c2")})}})}}},
        {"custom targeting and exclusions",
         [](GADRequest& r) {
             // Exclusions share the custom_targeting dictionary with the pairs of the publisher,
             // under the key excl_cat. The pair genre and jazz stays beside an array holding c1.
             r.setCustomTargeting(std::map<std::string, std::string>{{"genre", "jazz"}});
             r.setCategoryExclusions(GADRequest::Strings{"c1"});
         },
         std::nullopt, unchanged,
         {{"custom_targeting",
           Value::dictionary({{"genre", Value("jazz")}, {"excl_cat", Value::array({Value("c1")})}})}}},
        {"empty custom targeting and exclusions",
         [](GADRequest& r) {
             // When both are empty, custom_targeting is left out altogether. This differs from
             // keywords, where an empty list is still sent as an empty array.
             r.setCustomTargeting(std::map<std::string, std::string>{});
             r.setCategoryExclusions(GADRequest::Strings{});
         },
         std::nullopt, unchanged, {}},
        {"lists and texts",
         [](GADRequest& r) {
             // Covers fields that are passed on unchanged, lists as arrays and texts as strings.
             // Some keys differ from the setter names, such as kw for the keywords.
             r.setAdTypes(GADRequest::Strings{"banner"});
             r.setKeywords(GADRequest::Strings{"radio"});
             r.setRequestAgent("plugin-1");
             r.setRequestOrigin("banner-view");
             r.setNeighboringContentURLStrings(GADRequest::Strings{"https://n.example/"});
         },
         std::nullopt, unchanged,
         {{"ad_types", Value::array({Value("banner")})},
          {"kw", Value::array({Value("radio")})},
          {"request_agent", Value("plugin-1")},
          {"request_origin", Value("banner-view")},
          {"neighboring_content_urls", Value::array({Value("https://n.example/")})}}},
        {"empty keyword list is sent", [](GADRequest& r) { r.setKeywords(GADRequest::Strings{}); }, std::nullopt,
         unchanged, {{"kw", Value::array()}}},
        {"options merged in order, later wins",
         [](GADRequest& r) {
             // The first and third options both give video. The third comes later, so "b" replaces
             // "a", while first keeps its 1 because nothing overrides it. The plain options
             // between them add no entry.
             r.setAdOptions(GADRequest::Options{
                 std::make_shared<ParameterOptions>(Value::Dictionary{{"video", Value("a")}, {"first", Value(1)}}),
                 std::make_shared<GADAdLoaderOptions>(),
                 std::make_shared<ParameterOptions>(Value::Dictionary{{"video", Value("b")}}),
             });
         },
         std::nullopt, unchanged, {{"video", Value("b")}, {"first", Value(1)}}},
        {"option parameters of a signal request", none, std::nullopt,
         [](GADTargeting& t) {
             // These values are set on the targeting after it is made, so they must be read when
             // the entries are written and not captured from the request. The option parameters
             // land at the top level, not in a nested dictionary.
             t.setAdOptionParameters(Value::Dictionary{{"max_num_ads", Value(3)}});
             t.setSignalType("requester_type_8");
             t.setIsSCARv2API(true);
         },
         {{"max_num_ads", Value(3)}, {"signal_type", Value("requester_type_8")}, {"is_scar_v2", Value(true)}}},
        {"configuration-cache wait", none, std::nullopt, [](GADTargeting& t) { t.setCLDWaitTime(-250); },
         {{"_cldwt", Value("-250")}}},
        {"generic extras",
         [](GADRequest& r) {
             // Only the parameters of GADExtras go into the extras key, where they replace the
             // empty dictionary of an empty request. The second class is registered to show that
             // third-party extras add nothing to the entries.
             auto extras = GADExtras::make();
             extras->setAdditionalParameters(Value::Dictionary{{"npa", Value("1")}});
             r.registerAdNetworkExtras(extras);
             r.registerAdNetworkExtras(std::make_shared<OtherNetworkExtras>());
         },
         std::nullopt, unchanged, {{"extras", Value::dictionary({{"npa", Value("1")}})}}},
        {"request configuration",
         [](GADRequest&) {
             // The two tags are written in different forms: the under-age tag as the text "1" or
             // "0", the child-directed tag as a boolean. The personalization state replaces the 0
             // that an empty request sends.
             const auto& configuration = GADRequestConfiguration::sharedInstance();
             configuration->setTagForUnderAgeOfConsent(true);
             configuration->setTagForChildDirectedTreatment(false);
             configuration->setPublisherPrivacyPersonalizationState(2);
             configuration->setMaxAdContentRating("T");
         },
         std::nullopt, unchanged,
         {{"tag_for_under_age_of_consent", Value("1")},
          {"tag_for_child_directed_treatment", Value(false)},
          {"ppt_p13n", Value(2)},
          {"max_ad_content_rating", Value("T")}}},
        {"request configuration with the tags the other way",
         [](GADRequest&) {
             // With the row before, this covers both values of both tags. A false tag is still
             // written, so false and unset are different on the wire. The state is back at 0 here
             // because TearDown ran between the rows.
             const auto& configuration = GADRequestConfiguration::sharedInstance();
             configuration->setTagForUnderAgeOfConsent(false);
             configuration->setTagForChildDirectedTreatment(true);
         },
         std::nullopt, unchanged,
         {{"tag_for_under_age_of_consent", Value("0")}, {"tag_for_child_directed_treatment", Value(true)}}},
        {"application state",
         [](GADRequest&) {
             // The two switches are written as the text "1" when on. An empty request has none of
             // these three keys, so off or empty state is expressed by leaving the key out.
             const auto& application = GADApplication::sharedInstance();
             application->setTroubleShootingEnabled(true);
             application->setDebugDeviceIsLinked(true);
             application->setInAppPreviewCreativeToken("preview-7");
         },
         std::nullopt, unchanged, {{"de", Value("1")}, {"linked_device", Value("1")}, {"gct", Value("preview-7")}}},
        {"settings",
         [](GADRequest&) {
             // The experiment IDs are held as the text of a JSON array and sent as one
             // comma-separated string: ["11","22"] becomes 11,22. The caps setting replaces the
             // default omidEnabled instead of being added to it.
             GADSettings::sharedInstance()->addEntriesFromDictionary(
                 {{"experiment_ids", Value(R"(["11","22"])")}, {"gads:sdk_core_constants:caps", Value("a,b")}});
         },
         std::nullopt, unchanged, {{"eid", Value("11,22")}, {"extra_caps", Value("a,b")}}},
        {"stored common settings",
         [](GADRequest&) { GADSQLStorage::sharedInstance()->setString(R"({"k":1})", "common_settings"); },
         std::nullopt, unchanged, {{"fwd_common_cld_obj", Value::dictionary({{"k", Value(1)}})}}},
        {"empty stored common settings",
         [](GADRequest&) { GADSQLStorage::sharedInstance()->setString("{}", "common_settings"); }, std::nullopt,
         unchanged, {}},
        {"unreadable stored common settings",
         [](GADRequest&) { GADSQLStorage::sharedInstance()->setString("{not json", "common_settings"); },
         std::nullopt, unchanged, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = GADRequest::request();
        c.request(*request);
        auto targeting = GADTargeting::make(request, c.adUnitID);
        c.targeting(*targeting);
        // What an empty request sends, which each row builds on. The same values are written out
        // again in the next test, so a new SDK or OMID version string has to be changed in both
        // places.
        Value::Dictionary expected{
            {"is_nonagon", Value(true)},
            {"js", Value("vira-sdk-i-v12.1.0")},
            {"ppt_p13n", Value(0)},
            {"extras", Value::dictionary()},
            {"extra_caps", Value("omidEnabled")},
            {"omid_v", Value("1.5.2-zivire_20241009")},
        };
        // A row can add a key or replace a default. The settings row, for example, adds eid and
        // turns extra_caps from omidEnabled into "a,b".
        for (const auto& [key, value] : c.expected) expected[key] = value;
        EXPECT_EQ(entries(*targeting), expected);
        // The test framework would run this only once, after the last row. Without the call, a tag
        // or setting from one row would show up in the dictionaries of the rows after it.
        TearDown();
    }
}

// Making a targeting from a null request must work and give the same entries as an empty request
// with the same ad unit, including the three keys that the ad unit brings.
TEST_F(Targeting, MadeWithoutARequestWritesOnlyTheFixedKeys) {
    auto targeting = GADTargeting::make(nullptr, "unit-1");
    const Value::Dictionary expected{
        {"is_nonagon", Value(true)}, {"js", Value("vira-sdk-i-v12.1.0")}, {"ppt_p13n", Value(0)},
        {"extras", Value::dictionary()}, {"extra_caps", Value("omidEnabled")}, {"omid_v", Value("1.5.2-zivire_20241009")},
        {"slotname", Value("unit-1")},
        {"fwd_cld", Value::array()}, {"ad_unit_quality_signals", Value::dictionary()},
    };
    EXPECT_EQ(entries(*targeting), expected);
}

// The ad string carries a request_id, and the query info registered under the same ID supplies the
// ad unit and the ad types. The string itself holds neither, only the ID and the fetch URL.
TEST_F(Targeting, AnAdStringBringsTheAdUnitAndTypesOfItsQueryInfo) {
    // The number 7 among the types is deliberate: entries that are not text are dropped and the
    // others keep their order, which leaves native and banner.
    Value::Dictionary signals{{"request_id", Value("targeting-ad-string")},
                              {"slotname", Value("zv-app-pub-1/native")},
                              {"ad_types", Value::array({Value("native"), Value(7), Value("banner")})}};
    GADQueryInfoCollection::sharedInstance().addQueryInfo(std::make_shared<GADQueryInfo>("query", signals, signals));
    GADQueryInfoCollection::sharedInstance().flushForTesting();
    const std::string adString = R"({"request_id":"targeting-ad-string","fetch_url":"https://ads.example/f"})";
    auto targeting = GADTargeting::makeWithAdResponseString(adString);
    // Has to stop the test on failure, because the next lines read through the ad info.
    ASSERT_TRUE(targeting->adInfo());
    EXPECT_EQ(targeting->adInfo()->adString, adString);
    EXPECT_EQ(targeting->adInfo()->fetchURLString, std::optional<std::string>("https://ads.example/f"));
    EXPECT_EQ(targeting->adString(), std::optional<std::string>(adString));
    EXPECT_EQ(targeting->adUnitID(), std::optional<std::string>("zv-app-pub-1/native"));
    EXPECT_EQ(targeting->adTypes(), std::optional<GADRequest::Strings>(GADRequest::Strings{"native", "banner"}));

    // The query info serves one load: the same string again, and a string that is no ad string,
    // give no ad info and no ad unit.
    for (const std::string& text : {adString, std::string("not an ad string")}) {
        auto unusable = GADTargeting::makeWithAdResponseString(text);
        EXPECT_FALSE(unusable->adInfo()) << text;
        EXPECT_FALSE(unusable->adUnitID()) << text;
        EXPECT_FALSE(unusable->adTypes()) << text;
        // The text is kept as given even when no ad info comes from it, so a stored ad string does
        // not prove that the targeting is usable.
        EXPECT_EQ(unusable->adString(), std::optional<std::string>(text));
    }
}

// An origin passed to make() takes precedence over the one on the request, but only when it has
// text. None and empty both fall back to from-request.
TEST_F(Targeting, AnEmptyOriginKeepsTheRequestsOwn) {
    auto request = GADRequest::request();
    request->setRequestOrigin("from-request");
    struct Case {
        std::optional<std::string> origin;
        const char* expected;
    };
    const Case cases[] = {{std::nullopt, "from-request"}, {"", "from-request"}, {"from-format", "from-format"}};
    for (const Case& c : cases) {
        auto targeting = GADTargeting::make(request, "u", nullptr, GADAdSizeBanner, c.origin);
        EXPECT_EQ(targeting->requestOrigin(), std::optional<std::string>(c.expected));
    }
}

// Goes through the different forms of make(). Those that take no ad size must end up with -1 by -1
// and flags 0, so callers can tell a missing size from a real one.
TEST_F(Targeting, TheAdSizeIsTheFormatsOrTheInvalidSize) {
    struct Case {
        const char* name;
        std::shared_ptr<GADTargeting> targeting;
        double width, height;
        uint64_t flags;
    };
    // The second row spells out the type of its empty set argument to choose the overload without
    // a size. The adaptive row has a null request and checks that the flag 0x40 is kept along with
    // 360 by 57.
    const Case cases[] = {
        {"no size given", GADTargeting::make(GADRequest::request(), "u"), -1, -1, 0},
        {"loader form", GADTargeting::make(GADRequest::request(), "u", nullptr, std::optional<std::set<std::string>>()), -1,
         -1, 0},
        {"banner", GADTargeting::make(GADRequest::request(), "u", nullptr, GADAdSize{{320, 50}, 0}, std::nullopt), 320, 50,
         0},
        {"adaptive", GADTargeting::make(nullptr, "u", nullptr, GADAdSize{{360, 57}, 0x40}, std::string("arr")), 360, 57,
         0x40},
        {"ad string", GADTargeting::makeWithAdResponseString("not an ad string"), -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.targeting->adSize().size.width, c.width);
        EXPECT_EQ(c.targeting->adSize().size.height, c.height);
        EXPECT_EQ(c.targeting->adSize().flags, c.flags);
    }
}

// The targeting is a signal source itself, stored under the key t, so the map is never empty and
// the counts below include that entry.
TEST_F(Targeting, SignalSourcesAlwaysHoldItself) {
    adstest::ErrorReports reports;
    auto targeting = GADTargeting::make(GADRequest::request(), "u");
    auto sources = targeting->signalSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources.at("t"), targeting);

    // The block returns no signal, which does not matter here: the test compares only the source
    // object and never looks at what it produces.
    auto source = GADBlockSignalSource::make(nullptr, [] { return std::shared_ptr<const GADSignal>(); });
    targeting->setSignalSource("gesture", source);
    // A missing source and a missing key are both refused and reported, and neither call stops the
    // program. Of the three calls only gesture adds an entry, which gives two together with t.
    targeting->setSignalSource("ins", nullptr);
    targeting->setSignalSource(std::nullopt, source);
    // The earlier result is a separate copy of the map, so it has to be fetched again to show the
    // new entry.
    sources = targeting->signalSources();
    EXPECT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources.at("gesture"), source);
    // Each refused call must give exactly one report, whose text names the key and the source,
    // with (null) for the one that is missing.
    EXPECT_EQ(reports.count("Must be non-nil.\nkey:ins\nsource:(null)"), 1u);
    EXPECT_EQ(reports.count("Must be non-nil.\nkey:(null)\nsource:<signal source>"), 1u);
}

// A signal source offers its signal through output parameters and a result that says whether they
// were filled. Targeting fills the synchronous pair and declines the asynchronous form.
TEST_F(Targeting, SignalIsWrittenOnTheDefaultGlobalQueueAndIsTheTargetingItself) {
    auto targeting = GADTargeting::make(GADRequest::request(), "u");
    std::shared_ptr<platform::DispatchQueue> queue;
    GADSignalCreationBlock block;
    // Stops the test when nothing was filled in, since the block is called below.
    ASSERT_TRUE(targeting->getSignalUpdateQueue(queue, block));
    EXPECT_EQ(queue, platform::DispatchQueue::global(platform::QoS::Default));
    // The block returns the same object and not a snapshot.
    EXPECT_EQ(block(), targeting);
    GADAsynchronousSignalCreationBlock asynchronous;
    EXPECT_FALSE(targeting->getAsynchronousSignalCreationBlock(asynchronous));
}

// Extras can be reached in three ways: by class name, as the list of third-party extras, or
// through an adapter that names its extras class. A lookup that finds nothing gives null.
TEST_F(Targeting, ExtrasAreFoundByClassAndByAdapter) {
    auto request = GADRequest::request();
    auto generic = GADExtras::make();
    auto other = std::make_shared<OtherNetworkExtras>();
    request->registerAdNetworkExtras(generic);
    request->registerAdNetworkExtras(other);
    auto targeting = GADTargeting::make(request, "u");

    EXPECT_EQ(targeting->networkExtrasForClass("GADExtras"), generic);
    EXPECT_EQ(targeting->networkExtrasForClass(std::nullopt), nullptr);
    // Only other is expected: the generic GADExtras object is registered too but does not count as
    // third-party.
    const std::vector<std::shared_ptr<GADAdNetworkExtras>> thirdParty{other};
    EXPECT_EQ(targeting->allThirdPartyExtras(), thirdParty);

    // The adapter exists only as a registry entry with one class method. The lookup goes from the
    // adapter name to networkExtrasClass, which returns OtherNetworkExtras, and from there to the
    // object registered on the request.
    platform::ClassRegistry::ClassDescription adapter;
    adapter.name = "TargetingTestAdapter";
    adapter.classMethods["networkExtrasClass"] =
        std::function<std::string()>([] { return std::string("OtherNetworkExtras"); });
    platform::ClassRegistry::shared().registerClass(adapter);
    EXPECT_EQ(targeting->networkExtrasForAdapterClass("TargetingTestAdapter"), other);
    adstest::SDKConsole console;
    EXPECT_EQ(targeting->networkExtrasForAdapterClass("TargetingTestMissingAdapter"), nullptr);
    // A missing adapter name takes the same path as an unknown adapter: null is returned and a
    // message is logged, with Nil in place of the name.
    EXPECT_EQ(targeting->networkExtrasForAdapterClass(std::nullopt), nullptr);
    EXPECT_TRUE(console.contains("<Zivire> Adapter class TargetingTestMissingAdapter does not respond to "
                                 "networkExtrasClass. Unable to retrieve network extras."));
    EXPECT_TRUE(console.contains(
        "<Zivire> Adapter class Nil does not respond to networkExtrasClass. Unable to retrieve network extras."));
}

}  // namespace
