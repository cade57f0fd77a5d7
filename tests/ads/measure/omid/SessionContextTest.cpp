// Session configuration and context: validation in its order, the JSON objects that open a
// session, verification script resources, VAST properties and the device category.

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "AdsTestEnvironment.h"
#include "ads/measure/omid/GADOMIDAdSessionConfiguration.h"
#include "ads/measure/omid/GADOMIDAdSessionContext.h"
#include "ads/measure/omid/GADOMIDDevice.h"
#include "ads/measure/omid/GADOMIDDictionaryUtil.h"
#include "ads/measure/omid/GADOMIDJavaScriptSessionService.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "ads/measure/omid/GADOMIDVASTProperties.h"
#include "platform/util/UUID.h"
#include "platform/web/WKWebView.h"

namespace {

using platform::Value;

// One constant serves both sides: ContextsNeedAnActiveLibrary passes this name to the process it
// starts, and RefusedBeforeActivation looks it up to decide whether to run or skip.
constexpr const char* kInactiveChildVariable = "ADS_OMID_TESTS_INACTIVE";

// Reads the machine name at run time, so the deviceType expected in the context object follows the
// host the tests run on instead of being fixed to one model.
std::string machineName() {
    // The empty braces zero the struct, so a failed uname call would leave machine as an empty
    // string and not as indeterminate characters.
    utsname name{};
    ::uname(&name);
    return name.machine;
}

std::shared_ptr<GADOMIDPartner> partner() { return GADOMIDPartner::make("Zivire", "12.1.0"); }

// The parsed URL is dereferenced unchecked, so callers must pass text that parses. An empty vendor
// or parameters string makes the underlying make return null, as
// VerificationScriptResource.NeedsEveryPartItIsGiven shows, and that null would land in the
// resource list.
std::shared_ptr<GADOMIDVerificationScriptResource> resource(const std::string& url, const std::string& vendor,
                                                            const std::string& parameters) {
    return GADOMIDVerificationScriptResource::make(*platform::URL::fromString(url), vendor, parameters);
}

class SessionContext : public ::testing::Test {
protected:
    // Activation belongs to the shared instance and lasts for the rest of the process; activating
    // again still returns true, so running this before each test is harmless. It is also why the
    // refusal before activation can't be tested in this process once any of these tests has run.
    void SetUp() override { GADOMIDSDK::sharedInstance()->activate(); }
};

// Runs raw numbers through make and expects either a configuration that reads back the same values
// or the code of the first rule broken. The order of the checks matters as much as the rules,
// because several rows break more than one.
TEST(SessionConfiguration, ValidatesInOrder) {
    using C = GADOMIDCreativeType;
    using I = GADOMIDImpressionType;
    using O = GADOMIDOwner;
    struct Case {
        // Plain unsigned numbers, not enumerators, so that rows can hold values outside the enums;
        // they are cast only at the call.
        unsigned creative, impression, owner, mediaOwner;
        int64_t error;  // 0: valid
    };
    // Rows with several faults pin the order. {6, 9, 3, 0} has a bad creative type, a bad
    // impression type and a bad owner, and reports 1513 for the creative type. {2, 9, 3, 2} has
    // the last two faults and reports 1514. {2, 4, 3, 2} has only the owner wrong and gives 1502.
    // Type 1 on either side with owner 2 gives 1515, while {1, 1, 1, 1} passes.
    const Case cases[] = {
        {2, 4, 2, 0, 0},
        {1, 1, 2, 2, 1515},
        {2, 1, 2, 2, 1515},
        {1, 4, 2, 2, 1515},
        {1, 1, 1, 1, 0},
        {6, 9, 3, 0, 1513},
        {0, 4, 2, 2, 1513},
        {5, 8, 2, 2, 0},
        {2, 9, 3, 2, 1514},
        {2, 0, 2, 2, 1514},
        {2, 4, 3, 2, 1502},
        {2, 4, 0, 2, 1502},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.creative << "," << c.impression << "," << c.owner << "," << c.mediaOwner);
        auto made = GADOMIDAdSessionConfiguration::make(static_cast<C>(c.creative), static_cast<I>(c.impression),
                                                        static_cast<O>(c.owner), static_cast<O>(c.mediaOwner), true);
        if (c.error == 0) {
            ASSERT_TRUE(made.ok());
            EXPECT_EQ(static_cast<unsigned>((*made)->creativeType()), c.creative);
            EXPECT_EQ(static_cast<unsigned>((*made)->impressionType()), c.impression);
            EXPECT_EQ(static_cast<unsigned>((*made)->impressionOwner()), c.owner);
            // A media owner of 0 is accepted but stored as 3, the number of None: the first row
            // passes 0 and reads back 3. The impression owner gets no such leniency, since 0 there
            // is refused with 1502.
            EXPECT_EQ(static_cast<unsigned>((*made)->mediaEventsOwner()), c.mediaOwner == 0 ? 3u : c.mediaOwner);
            EXPECT_TRUE((*made)->isolateVerificationScripts());
        } else {
            // Asserted, not expected, so that the error is read only from a result that holds one.
            ASSERT_FALSE(made.ok());
            EXPECT_EQ(made.error().domain(), "com.omid.library");
            EXPECT_EQ(made.error().code(), c.error);
        }
    }
}

// Each call breaks a single rule, so the text can come from that check alone. The comparison is
// exact, including the full stop that the impression type message lacks and the other three have.
TEST(SessionConfiguration, MessagesOfItsErrors) {
    auto creative = GADOMIDAdSessionConfiguration::make(static_cast<GADOMIDCreativeType>(6), GADOMIDImpressionType::Loaded,
                                                        GADOMIDOwner::Native, GADOMIDOwner::None, false);
    EXPECT_EQ(creative.error().localizedDescription(), "CreativeType is invalid.");
    auto impression = GADOMIDAdSessionConfiguration::make(GADOMIDCreativeType::Video, static_cast<GADOMIDImpressionType>(0),
                                                          GADOMIDOwner::Native, GADOMIDOwner::None, false);
    EXPECT_EQ(impression.error().localizedDescription(), "ImpressionType is invalid");
    auto owner = GADOMIDAdSessionConfiguration::make(GADOMIDCreativeType::Video, GADOMIDImpressionType::Loaded,
                                                     GADOMIDOwner::None, GADOMIDOwner::None, false);
    EXPECT_EQ(owner.error().localizedDescription(), "Impression owner can not be none.");
    // Both types are left to JavaScript while the owner is Native, which is the combination that
    // the table above refuses with 1515.
    auto scripts = GADOMIDAdSessionConfiguration::make(GADOMIDCreativeType::DefinedByJavaScript,
                                                       GADOMIDImpressionType::DefinedByJavaScript, GADOMIDOwner::Native,
                                                       GADOMIDOwner::None, false);
    EXPECT_EQ(scripts.error().localizedDescription(),
              "CreativeType/ImpressionType that is DefinedByJavascript must have a JavaScript impressionOwner.");
}

// Walks each enum by number, which fixes the numeric values as well as the strings. Reordering an
// enum breaks this test even if each name still maps to its own string.
TEST(SessionConfiguration, StringsOfItsNumbers) {
    const char* const creativeTypes[] = {"definedByJavaScript", "htmlDisplay", "nativeDisplay", "video", "audio"};
    for (unsigned i = 0; i < std::size(creativeTypes); ++i) {
        // Creative types are numbered from 1, so index 0 is checked as value 1 and index 4,
        // "audio", as value 5.
        EXPECT_STREQ(GADOMIDCreativeTypeString(static_cast<GADOMIDCreativeType>(i + 1)), creativeTypes[i]);
    }
    // One past the last value gives a null pointer, not an empty string, so callers have to check
    // before building text from it.
    EXPECT_EQ(GADOMIDCreativeTypeString(static_cast<GADOMIDCreativeType>(6)), nullptr);
    const char* const impressionTypes[] = {"definedByJavaScript", "unspecified", "loaded",  "beginToRender",
                                           "onePixel",            "viewable",    "audible", "other"};
    for (unsigned i = 0; i < std::size(impressionTypes); ++i) {
        EXPECT_STREQ(GADOMIDImpressionTypeString(static_cast<GADOMIDImpressionType>(i + 1)), impressionTypes[i]);
    }
    EXPECT_EQ(GADOMIDImpressionTypeString(static_cast<GADOMIDImpressionType>(9)), nullptr);
    const char* const positions[] = {"preroll", "midroll", "postroll", "standalone"};
    for (unsigned i = 0; i < std::size(positions); ++i) {
        // Positions are numbered from 0, unlike the two enums above, so the index is cast without
        // adding 1.
        EXPECT_STREQ(GADOMIDPositionString(static_cast<GADOMIDPosition>(i)), positions[i]);
    }
    EXPECT_STREQ(GADOMIDOwnerString(GADOMIDOwner::JavaScript), "javascript");
    EXPECT_STREQ(GADOMIDOwnerString(GADOMIDOwner::Native), "native");
    EXPECT_STREQ(GADOMIDOwnerString(GADOMIDOwner::None), "none");
    // Owners have no null result: numbers outside the enum, here 0 and 7, fall back to "none".
    EXPECT_STREQ(GADOMIDOwnerString(static_cast<GADOMIDOwner>(0)), "none");
    EXPECT_STREQ(GADOMIDOwnerString(static_cast<GADOMIDOwner>(7)), "none");
}

TEST_F(SessionContext, WebViewContextsCheckInOrder) {
    auto webView = platform::WKWebView::make({{0, 0}, {320, 50}});
    // The limit is inclusive: 256 characters pass and 257 is the shortest reference refused.
    const std::string longest(256, 'r');
    const std::string tooLong(257, 'r');
    struct Case {
        const char* name;
        bool withWebView, withPartner;
        std::string reference;
        int64_t error;
        std::string message;
    };
    // The failing rows mend one fault at a time. The first has no web view, no partner and a long
    // reference, and reports 1508; with a web view it reports 1509; with a partner too, only the
    // length is left and it reports 1500.
    const Case cases[] = {
        {"valid", true, true, longest, 0, ""},
        {"no web view and no partner", false, false, tooLong, 1508, "Web view can not be nil."},
        {"no partner", true, false, tooLong, 1509, "Partner can not be nil."},
        {"reference too long", true, true, tooLong, 1500,
         "The supplied customReferenceIdentifier is 257 characters which exceeds the 256 limit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both factories share one signature, so the same table runs through each by function
        // pointer and holds them to the same checks in the same order.
        for (auto make : {&GADOMIDAdSessionContext::makeHTML, &GADOMIDAdSessionContext::makeJavaScript}) {
            auto made = make(c.withPartner ? partner() : nullptr, c.withWebView ? webView : nullptr, std::nullopt,
                             c.reference);
            if (c.error == 0) {
                ASSERT_TRUE(made.ok());
                EXPECT_EQ((*made)->identifier(), c.reference);
                // Compares pointers: the context must hold the very web view it was given.
                EXPECT_EQ((*made)->webView(), webView);
            } else {
                ASSERT_FALSE(made.ok());
                EXPECT_EQ(made.error().code(), c.error);
                EXPECT_EQ(made.error().localizedDescription(), c.message);
            }
        }
    }
}

// The 256 accented characters take 512 bytes, so a check that counted bytes would refuse a
// reference that is exactly at the limit.
TEST_F(SessionContext, ReferenceLengthCountsCharactersNotBytes) {
    std::string accented;
    for (int i = 0; i < 256; ++i) accented += "\xC3\xA9";  // é: two bytes, one character
    auto made = GADOMIDAdSessionContext::makeNative(partner(), std::nullopt,
                                                    {resource("https://v.example/a.js", "v", "p")}, std::nullopt,
                                                    accented);
    EXPECT_TRUE(made.ok());
}

TEST_F(SessionContext, NativeContextChecksInOrder) {
    auto one = resource("https://v.example/a.js", "vendorA", "pa");
    struct Case {
        const char* name;
        bool withPartner;
        // Optional because absent and empty differ: no script at all is accepted, while an empty
        // string is an error.
        std::optional<std::string> script;
        bool withResources;
        int64_t error;
    };
    // The order here is resources, then partner, then script. The first row breaks all three and
    // reports 1510, the second has resources and reports 1509, and the third has a partner too and
    // reports 1501 for its empty script.
    const Case cases[] = {
        {"no resources and no partner", false, "", false, 1510},
        {"no partner and an empty script", false, "", true, 1509},
        {"empty script", true, "", true, 1501},
        {"no script at all", true, std::nullopt, true, 0},
        {"a script", true, "var omidBridge = {};", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<GADOMIDVerificationScriptResource>> resources;
        if (c.withResources) resources.push_back(one);
        auto made = GADOMIDAdSessionContext::makeNative(c.withPartner ? partner() : nullptr, c.script, resources,
                                                        std::nullopt, std::nullopt);
        if (c.error == 0) {
            ASSERT_TRUE(made.ok());
            EXPECT_EQ((*made)->type(), GADOMIDAdSessionContextType::Native);
            EXPECT_EQ((*made)->script(), c.script);
        } else {
            ASSERT_FALSE(made.ok());
            EXPECT_EQ(made.error().code(), c.error);
        }
    }
}

// Compares the whole tree at once, so an added key fails the test just as a missing or changed one
// does.
TEST_F(SessionContext, ContextObjectCarriesAppDeviceAndPartner) {
    auto made = GADOMIDAdSessionContext::makeNative(partner(), "s", {resource("https://v.example/a.js", "v", "p")},
                                                    "https://content.example/page", "ref-1");
    ASSERT_TRUE(made.ok());
    Value json = (*made)->toJSON();
    const Value expected = Value::dictionary({
        {"environment", "app"},
        {"adSessionType", "native"},
        {"supports", Value::array({"clid", "vlid"})},
        {"omidNativeInfo", Value::dictionary({{"partnerName", "Zivire"}, {"partnerVersion", "12.1.0"}})},
        {"app", Value::dictionary({{"appId", "com.sonvale.ads-tests"}, {"libraryVersion", "1.5.2-zivire_20241009"}})},
        {"deviceInfo", Value::dictionary({{"deviceType", machineName()},
                                          {"os", "iOS"},
                                          {"osVersion", "17.0"}})},
        {"deviceCategory", "mobile"},
        {"contentUrl", "https://content.example/page"},
        {"customReferenceData", "ref-1"},
    });
    EXPECT_EQ(json, expected) << json.description();

    // The same object without the optional parts: a content URL or reference that was not given
    // leaves its key out, instead of writing a null.
    auto bare = GADOMIDAdSessionContext::makeJavaScript(partner(), platform::WKWebView::make({{0, 0}, {10, 10}}),
                                                        std::nullopt, std::nullopt);
    ASSERT_TRUE(bare.ok());
    Value bareJSON = (*bare)->toJSON();
    EXPECT_EQ(bareJSON.find("adSessionType")->stringValue(), "javascript");
    EXPECT_EQ(bareJSON.find("contentUrl"), nullptr);
    EXPECT_EQ(bareJSON.find("customReferenceData"), nullptr);
    // A context made without resources yields empty dictionaries, not null values.
    EXPECT_EQ((*bare)->resourcesJSON(), Value::dictionary());
    EXPECT_EQ((*bare)->injectedResourcesJSON(), Value::dictionary());
}

// Contrasts the two views of one resource list. resourcesJSON is keyed by vendor, so "second"
// overwrites "first" and the resource without a vendor has no entry. injectedResourcesJSON has a
// UUID key for each resource, so all three survive.
TEST_F(SessionContext, LaterVendorParametersReplaceEarlierOnesButEveryResourceIsInjected) {
    auto made = GADOMIDAdSessionContext::makeNative(
        partner(), std::nullopt,
        {resource("https://v.example/1.js", "same", "first"), resource("https://v.example/2.js", "same", "second"),
         GADOMIDVerificationScriptResource::make(*platform::URL::fromString("https://w.example/bare.js"))},
        std::nullopt, std::nullopt);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ((*made)->resourcesJSON(), Value::dictionary({{"same", "second"}}));

    const Value injected = (*made)->injectedResourcesJSON();
    ASSERT_EQ(injected.count(), 3u);
    // The UUID keys are not known beforehand, so only their form is checked. The entries are
    // compared as text in a multiset, which ignores their order yet would still notice a repeated
    // one.
    std::multiset<std::string> entries;
    for (const auto& [key, entry] : *injected.asDictionary()) {
        EXPECT_TRUE(platform::UUID::fromString(key)) << key;
        entries.insert(entry.toJSON());
    }
    EXPECT_EQ(entries, (std::multiset<std::string>{
                           R"({"resourceUrl":"https://v.example/1.js","vendorKey":"same","verificationParameters":"first"})",
                           R"({"resourceUrl":"https://v.example/2.js","vendorKey":"same","verificationParameters":"second"})",
                           R"({"resourceUrl":"https://w.example/bare.js"})",
                       }));
}

// A partner with an empty name or version is never made; make returns null. Context factories then
// report that null as a missing partner, with 1509.
TEST(Partner, NeedsANameAndAVersion) {
    EXPECT_EQ(GADOMIDPartner::make("", "12.1.0"), nullptr);
    EXPECT_EQ(GADOMIDPartner::make("Zivire", ""), nullptr);
    ASSERT_NE(partner(), nullptr);
    // The first toJSON builds the value tree and the second turns it into text.
    EXPECT_EQ(partner()->toJSON().toJSON(), R"({"partnerName":"Zivire","partnerVersion":"12.1.0"})");
}

// An empty vendor or parameters string is refused, not treated as absent. A resource without them
// has to come from the overload that takes the URL alone.
TEST(VerificationScriptResource, NeedsEveryPartItIsGiven) {
    const platform::URL url = *platform::URL::fromString("https://v.example/a.js");
    EXPECT_NE(GADOMIDVerificationScriptResource::make(url, "v", "p"), nullptr);
    EXPECT_EQ(GADOMIDVerificationScriptResource::make(url, "", "p"), nullptr);
    EXPECT_EQ(GADOMIDVerificationScriptResource::make(url, "v", ""), nullptr);
    auto bare = GADOMIDVerificationScriptResource::make(url);
    ASSERT_NE(bare, nullptr);
    // Absent parts read back as nullopt, which is what lets the injected JSON leave their keys
    // out.
    EXPECT_EQ(bare->vendorKey(), std::nullopt);
    EXPECT_EQ(bare->parameters(), std::nullopt);
}

TEST(VASTProperties, JSONOfEachForm) {
    EXPECT_EQ(GADOMIDVASTProperties::skippableAfter(5.5, true, GADOMIDPosition::Preroll).toJSON().toJSON(),
              R"({"autoPlay":true,"position":"preroll","skipOffset":5.5,"skippable":true})");
    // No skipOffset key appears when the ad can't be skipped, although the field itself still
    // reads 0, so a reader of the JSON can't mistake it for an offset of zero seconds.
    EXPECT_EQ(GADOMIDVASTProperties::notSkippable(false, GADOMIDPosition::Standalone).toJSON().toJSON(),
              R"({"autoPlay":false,"position":"standalone","skippable":false})");
    EXPECT_EQ(GADOMIDVASTProperties::notSkippable(true, GADOMIDPosition::Postroll).skipOffset, 0);
    EXPECT_STREQ(GADOMIDPositionString(GADOMIDPosition::Midroll), "midroll");
    EXPECT_EQ(GADOMIDPositionString(static_cast<GADOMIDPosition>(4)), nullptr);
}

TEST(DeviceCategory, BySystemName) {
    struct Case {
        const char* system;
        bool atLeast13, catalyst;
        const char* category;
    };
    // Only the iOS and iPadOS rows turn on the two flags, and both must be set: iOS with Catalyst
    // but below 13 stays "mobile", as does iOS 13 without Catalyst. Linux is "other" even with
    // both set.
    const Case cases[] = {
        {"tvOS", true, false, "ctv"},        {"macOS", true, false, "desktop"},   {"watchOS", true, false, "other"},
        {"iOS", true, false, "mobile"},      {"iOS", true, true, "desktop"},      {"iOS", false, true, "mobile"},
        {"iPadOS", true, true, "desktop"},   {"iPhoneOS", true, false, "mobile"}, {"Linux", true, true, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(GADOMIDDeviceCategory::categoryForSystem(c.system, c.atLeast13, c.catalyst), c.category);
    }
}

// The two trees hold the same entries in a different insertion order, and both give text with
// sorted keys, so equal trees can be compared or matched by their text.
TEST(DictionaryUtil, JSONTextIsTheSameForEqualTreesAndRefusesWhatIsNotJSON) {
    Value first = Value::dictionary({{"b", 1.5}, {"a", Value::array({1, "x", true, nullptr})}});
    Value second = Value::dictionary({{"a", Value::array({1, "x", true, nullptr})}, {"b", 1.5}});
    EXPECT_EQ(GADOMIDDictionaryUtil::stringFromJSON(first), R"({"a":[1,"x",true,null],"b":1.5})");
    EXPECT_EQ(GADOMIDDictionaryUtil::stringFromJSON(second), GADOMIDDictionaryUtil::stringFromJSON(first));
    // A string on its own is refused: the root has to be a container.
    EXPECT_EQ(GADOMIDDictionaryUtil::stringFromJSON(Value("bare")), std::nullopt);
    // One value that JSON can't express spoils the whole text. NaN, a date inside an array and raw
    // data inside a dictionary each give nullopt, not a text with the entry dropped or altered.
    EXPECT_EQ(GADOMIDDictionaryUtil::stringFromJSON(Value::dictionary({{"nan", std::nan("")}})), std::nullopt);
    EXPECT_EQ(GADOMIDDictionaryUtil::stringFromJSON(Value::array({Value::date(1)})), std::nullopt);
    EXPECT_EQ(GADOMIDDictionaryUtil::stringFromJSON(Value::dictionary({{"d", Value::data({1, 2})}})), std::nullopt);

    EXPECT_EQ(GADOMIDDictionaryUtil::stringToJSON(R"({"k":[1]})"), Value::dictionary({{"k", Value::array({1})}}));
    // Valid JSON, but the way back accepts only an object at the root, so an array gives nullopt
    // just as the malformed "{" does.
    EXPECT_EQ(GADOMIDDictionaryUtil::stringToJSON("[1]"), std::nullopt);
    EXPECT_EQ(GADOMIDDictionaryUtil::stringToJSON("{"), std::nullopt);
}

// Runs only as the fresh process that ContextsNeedAnActiveLibrary starts.
TEST(SessionContextChild, RefusedBeforeActivation) {
    // In an ordinary run the shared instance may already be active through another test's SetUp,
    // so without the variable the test skips.
    if (!std::getenv(kInactiveChildVariable)) GTEST_SKIP() << "runs only as a fresh process";
    ASSERT_FALSE(GADOMIDSDK::sharedInstance()->isActive());
    // On an active library these nulls would give 1508 for the web view. Code 2 shows that the
    // activation check comes before any look at the arguments.
    auto html = GADOMIDAdSessionContext::makeHTML(nullptr, nullptr, std::nullopt, std::nullopt);
    EXPECT_EQ(html.error().code(), 2);
    EXPECT_EQ(html.error().localizedDescription(), "OM SDK has not been activated.");
    // The arguments break all three rules for native contexts, yet the answer is still code 2.
    auto native = GADOMIDAdSessionContext::makeNative(nullptr, "", {}, std::nullopt, std::nullopt);
    EXPECT_EQ(native.error().code(), 2);
    auto service = GADOMIDJavaScriptSessionService::make(nullptr, nullptr, true);
    EXPECT_EQ(service.error().code(), 2);
    EXPECT_TRUE(GADOMIDSDK::sharedInstance()->activate());
    // Activating an active library succeeds again, which the SetUp of the SessionContext fixture
    // depends on.
    EXPECT_TRUE(GADOMIDSDK::sharedInstance()->activate());
    EXPECT_TRUE(GADOMIDSDK::sharedInstance()->isActive());
}

TEST(SessionContextActivation, ContextsNeedAnActiveLibrary) {
    std::string output;
    // The child test is chosen by this string, so renaming its suite or test means changing it
    // here too. The child's output is shown if it fails, as its own failures are not otherwise
    // visible in this process.
    EXPECT_TRUE(adstest::runTestInFreshProcess("SessionContextChild.RefusedBeforeActivation", kInactiveChildVariable,
                                               "1", output))
        << output;
}

}  // namespace
