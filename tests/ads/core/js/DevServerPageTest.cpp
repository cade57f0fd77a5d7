// The native side against the devserver's SDK Core page: the standard road's address, the signed
// road's variants, both calling forms, a page that never answers, and constants that become
// live settings.

#include <gtest/gtest.h>

#include <atomic>

#include "HTTP.h"
#include "SDKCoreTestSupport.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADAdapterSettings.h"
#include "platform/util/Locale.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

class DevServerPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        postControl(serverURL("/sdkcore/control/reset"), Value(Value::Dictionary{}));
        // Both roads get an address with a query of its own, so a test can tell from the server's
        // log which one was taken and what became of the query.
        setSettings({{"allow_early_networking_before_init", Value("1")},
                     {"sc_html_url", Value(serverURL(kStandardPath) + "?sdk=vira-sdk-i-v12.1.0")},
                     {"sc_html_url_jw", Value(serverURL(kSignedPagePath) + "?rcd=1")}});
    }
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        postControl(serverURL("/sdkcore/control/reset"), Value(Value::Dictionary{}));
    }

    // Loads a page over the chosen road and waits for the completion. The outcome is shared with
    // the callback, so a completion that comes after the wait has run out still writes to live
    // memory; the caller then gets an outcome that is not done, and the test has failed.
    static std::shared_ptr<LoadOutcome> load(bool signedRoad) {
        auto outcome = std::make_shared<LoadOutcome>();
        if (signedRoad) {
            GADSDKCoreContext::loadWithSSLVerification(GADEventContext::rootContext(), recordInto(outcome));
        } else {
            GADSDKCoreContext::loadWithEventContext(GADEventContext::rootContext(), recordInto(outcome));
        }
        EXPECT_TRUE(adstest::waitUntil([&] { return outcome->done; }));
        return outcome;
    }
};

// The signals of one banner request. The page hands request_id back in its answer, which lets a
// test match the answer to the call.
const Value kBannerSignals(Value::Dictionary{{"slotname", Value("/local/banner")},
                                             {"ad_types", Value(Value::Array{Value("banner")})},
                                             {"request_id", Value("1234")}});

}  // namespace

TEST_F(DevServerPageTest, TheStandardRoadAsksForThePageWithTheRebuiltQuery) {
    server().clearLog();
    auto outcome = load(false);
    ASSERT_TRUE(outcome->page) << (outcome->error ? outcome->error->localizedDescription() : "");
    auto requests = server().requests(kStandardPath);
    ASSERT_EQ(requests.size(), 1u);
    // The configured "sdk" parameter is kept, and "stfv=prod" is added after it.
    EXPECT_EQ(requests[0].query, "sdk=vira-sdk-i-v12.1.0&stfv=prod");
}

TEST_F(DevServerPageTest, ThePageFetchedThroughTheURLSessionRunsUnderItsOwnAddress) {
    setSettings({{"sdk_core_url_session", Value(true)}});
    server().clearLog();
    auto page = load(false)->page;
    ASSERT_TRUE(page);
    auto requests = server().requests(kStandardPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "sdk=vira-sdk-i-v12.1.0&stfv=prod");
    // The page reaches its server relative to the unmodified address.
    CallOutcome outcome;
    page->adDictionaryFromSignals(*kBannerSignals.asDictionary(), outcome.completion());
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome.done; }));
    ASSERT_TRUE(outcome.result) << (outcome.error ? outcome.error->localizedDescription() : "");
    // The address in the answer is on the devserver, which shows that a page handed over as
    // fetched text still resolves its relative addresses against the server it came from.
    EXPECT_EQ(outcome.result->at("url"), Value(serverURL("/mads/gma")));
}

TEST_F(DevServerPageTest, TheSignedRoadTakesOnlyAValidRecentPage) {
    // Virtual now: 1800000000 s since 1970; the age limit is 172800 s.
    platform::VirtualClock::Scope clock;
    struct Case {
        const char* name;
        const char* control;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"valid", R"({"variant": "valid", "timestamp_ms": 1800000000000})", true},
        {"web-safe header", R"({"variant": "web_safe_header", "timestamp_ms": 1800000000000})", true},
        {"exactly the age limit old", R"({"variant": "valid", "timestamp_ms": 1799827200000})", true},
        {"exactly the age limit ahead", R"({"variant": "valid", "timestamp_ms": 1800172800000})", true},
        {"tampered body", R"({"variant": "tampered", "timestamp_ms": 1800000000000})", false},
        {"missing header", R"({"variant": "missing_header", "timestamp_ms": 1800000000000})", false},
        {"nothing after the colon", R"({"variant": "empty_html", "timestamp_ms": 1800000000000})", false},
        {"one second past the age limit", R"({"variant": "valid", "timestamp_ms": 1799827199000})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the variant the server signs and serves next, so it has to come before the load.
        postControl(serverURL("/sdkcore/control/signed"), parse(c.control));
        auto outcome = load(true);
        if (c.loads) {
            EXPECT_TRUE(outcome->page) << (outcome->error ? outcome->error->localizedDescription() : "");
            EXPECT_FALSE(outcome->error);
            continue;
        }
        // Whatever is wrong with the page, whether its body, its header or its age, the caller
        // sees the same error and no page.
        EXPECT_FALSE(outcome->page);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), "com.zivire.vorov.internal");
        EXPECT_EQ(outcome->error->code(), 8);
        EXPECT_EQ(outcome->error->localizedDescription(), "SDK Core signature was invalid.");
    }
}

TEST_F(DevServerPageTest, BothCallingFormsAnswer) {
    auto page = load(false)->page;
    ASSERT_TRUE(page);
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "plain");
        // The form is switched on a page that is already loaded, so the setting has to take effect
        // at the next call and not at load time.
        setSettings({{"ad_url_async_js", Value(named)}});
        CallOutcome outcome;
        page->adDictionaryFromSignals(*kBannerSignals.asDictionary(), outcome.completion());
        ASSERT_TRUE(adstest::waitUntil([&] { return outcome.done; }));
        ASSERT_TRUE(outcome.result) << (outcome.error ? outcome.error->localizedDescription() : "");
        EXPECT_EQ(outcome.result->at("url"), Value(serverURL("/mads/gma")));
        EXPECT_EQ(outcome.result->at("request_id"), Value("1234"));
    }
    const Value calls = getJSON(serverURL("/sdkcore/control/calls"));
    // Loading the page made no logged call, so the log holds just the two calls above, in order:
    // the plain form first, then the named one. Each form uses a function name of its own.
    ASSERT_EQ(calls.count(), 2u);
    EXPECT_EQ(*calls.asArray()->at(0).find("function"), Value("zivire.vira.request.adDictionary"));
    EXPECT_EQ(*calls.asArray()->at(0).find("form"), Value("plain"));
    EXPECT_EQ(*calls.asArray()->at(1).find("function"), Value("VIRA_getAdDictionaryWithErrors"));
    EXPECT_EQ(*calls.asArray()->at(1).find("form"), Value("named"));
}

TEST_F(DevServerPageTest, APageThatNeverAnswersGivesCodeTwoAfterTenVirtualSeconds) {
    auto page = load(false)->page;
    ASSERT_TRUE(page);
    postControl(serverURL("/sdkcore/control/behaviour"),
                parse(R"({"function": "zivire.vira.request.adDictionary", "mode": "never"})"));
    // Installed after the page has loaded, so the load runs in real time and just the call's
    // time-out depends on the virtual clock.
    platform::VirtualClock::Scope clock;
    CallOutcome outcome;
    page->adDictionaryFromSignals(*kBannerSignals.asDictionary(), outcome.completion());
    // The call has reached the page (and the devserver) before time moves.
    ASSERT_TRUE(adstest::waitUntil([&] { return getJSON(serverURL("/sdkcore/control/calls")).count() == 1; }));
    // 9.9 seconds leave the call open and the last 0.1 completes the ten. The outcome is checked
    // straight after that without waiting, so the time-out must have been delivered by the time
    // advance() returns.
    advance(clock.clock(), 9.9);
    EXPECT_FALSE(outcome.done);
    advance(clock.clock(), 0.1);
    ASSERT_TRUE(outcome.done);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(outcome.error->code(), 2);
    EXPECT_EQ(outcome.error->localizedDescription(),
              "The JS function timed out. Function zivire.vira.request.adDictionary");
}

TEST_F(DevServerPageTest, TheConstantsOfThePageBecomeLiveSettingsWithBothNotifications) {
    postControl(serverURL("/sdkcore/control/constants"),
                parse(R"({"gads:sample": 5, "local_experiment_id": "1,2", "adapter:LocalAdapter": "on"})"));
    auto page = load(false)->page;
    ASSERT_TRUE(page);
    // Created before activation so that no notification is missed.
    SettingsUpdateCounter counter;
    page->activate();
    ASSERT_TRUE(adstest::waitUntil([&] { return counter.experimentUpdates == 1; }));
    // Both stores are flushed before they are read.
    GADSettings::sharedInstance()->flush();
    GADAdapterSettings::sharedInstance()->flush();
    EXPECT_EQ(counter.settingsUpdates, 1);
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("gads:sample"), "5");
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("local_experiment_id"), "1,2");
    // The comma-separated "1,2" is kept under its own key and also turned into a JSON array of
    // strings under "experiment_ids".
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("experiment_ids"), R"(["1","2"])");
    EXPECT_EQ(GADAdapterSettings::sharedInstance()->stringForKey("adapter:LocalAdapter", ""), "on");
}

namespace {
constexpr const char* kRegionVariable = "SDK_CORE_ROAD_REGION";
}  // namespace

// The road is fixed once per process by the region, so each region runs in a process of its own.
TEST_F(DevServerPageTest, RoadChild) {
    // Without the variable this is an ordinary run of the whole suite, where the process may
    // already have settled on a road, so the test is skipped.
    const char* variable = std::getenv(kRegionVariable);
    if (!variable) GTEST_SKIP() << "runs only as a fresh process";
    // "CN", "TW", or a region followed by " off": the signed road's switch turned off.
    const std::string region = std::string(variable).substr(0, 2);
    const bool switchedOff = std::string(variable).ends_with(" off");
    if (switchedOff) setSettings({{"jw_handling_enabled", Value(false)}});
    // The region has to be set before the first load, because that is when the road is chosen.
    platform::Locale::setCurrentForTesting("zh_" + region);
    postControl(serverURL("/sdkcore/control/signed"), parse(R"({"variant": "valid"})"));
    server().clearLog();
    auto outcome = load(false);
    EXPECT_TRUE(outcome->page) << (outcome->error ? outcome->error->localizedDescription() : "");
    // The same ordinary load is made in each case, and exactly one of the two paths may be asked:
    // the signed one for "CN", the standard one for "TW" and for "CN off".
    const bool signedRoad = region == "CN" && !switchedOff;
    EXPECT_EQ(server().requestCount(kSignedPagePath), signedRoad ? 1u : 0u);
    EXPECT_EQ(server().requestCount(kStandardPath), signedRoad ? 0u : 1u);
}

TEST_F(DevServerPageTest, TheSignedRoadIsTakenInChinaOnlyAndOnlyWhileSwitchedOn) {
    for (const char* region : {"CN", "TW", "CN off"}) {
        // Collects what the child process printed, so that a failed expectation inside it can be
        // read from this test's message.
        std::string output;
        EXPECT_TRUE(adstest::runTestInFreshProcess("DevServerPageTest.RoadChild", kRegionVariable, region, output))
            << region << "\n"
            << output;
    }
}
