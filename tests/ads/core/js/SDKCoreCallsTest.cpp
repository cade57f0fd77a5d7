// The page's script interface in both calling forms, its failures and time-out, and the constants
// it hands the SDK as live settings.

#include <gtest/gtest.h>

#include <atomic>

#include "SDKCoreTestSupport.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/js/GADPersistentStateMonitor.h"
#include "ads/core/rules/GADPatternMatchingRules.h"
#include "ads/core/settings/GADAdapterSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIDevice.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

// Calls the script interface of a newly loaded test page and checks both what the page received
// and what came back to the caller. The page echoes the called name and argument, keeps received
// calls in window.calls, and changes its behaviour through window.mode and window.constants, which
// tests set with evaluate(). Settings choose between the plain and the named form of a call, so
// TearDown resets them for the next test. Calls without an answer are checked by polling the page
// or by counting settings notifications.
class SDKCoreCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        page_ = loadPage();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the page
        // without checking it.
        ASSERT_TRUE(page_);
    }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }

    // Runs the call and waits for its answer.
    CallOutcome run(const std::function<void(GADSDKCoreContext&, GADSDKCoreContext::Completion)>& call) {
        CallOutcome outcome;
        call(*page_, outcome.completion());
        // Not fatal, as ASSERT cannot be used in a function that returns a value. After a time-out
        // the unfinished outcome is still returned, so callers check its result or error
        // themselves.
        EXPECT_TRUE(adstest::waitUntil([&] { return outcome.done; }));
        return outcome;
    }

    std::shared_ptr<GADSDKCoreContext> page_;
};

const Value::Dictionary kArgument{{"k", Value("v")}, {"n", Value(2)}};

// One row per call: the names the page sees in the two forms, the setting that picks between them,
// and the argument expected to arrive.
struct FormCase {
    const char* plainName;
    const char* namedName;
    const char* switchKey;  // nullptr: always the named form
    std::function<void(GADSDKCoreContext&, GADSDKCoreContext::Completion)> call;
    Value argumentSeenByPage;
};

// The cache call is the one whose argument is wrapped on the way: {"k":"v","n":2} reaches the page
// as "params" beside "action":"gcache". The patch call has no switch.
std::vector<FormCase> formCases() {
    const Value argument(kArgument);
    return {
        {"zivire.vira.request.adDictionary", "VIRA_getAdDictionaryWithErrors", "ad_url_async_js",
         [](GADSDKCoreContext& p, auto c) { p.adDictionaryFromSignals(kArgument, c); }, argument},
        {"zivire.vira.request.getSignals", "VIRA_getSignals", "scar_signals_async_js",
         [](GADSDKCoreContext& p, auto c) { p.encryptSignalDictionary(kArgument, c); }, argument},
        {"zivire.vira.config.fetchAppSettings", "VIRA_fetchAppSettingsUnwrapped", "cld_async_js",
         [](GADSDKCoreContext& p, auto c) { p.fetchRemoteConfigurationWithSignals(kArgument, c); }, argument},
        {"VIRA_Cache", "VIRA_handleCacheRequest", "cache_async_js",
         [](GADSDKCoreContext& p, auto c) { p.runGcacheWithArguments(kArgument, c); },
         Value(Value::Dictionary{{"action", Value("gcache")}, {"params", argument}})},
        {"zivire.vira.request.patchCSRB", "VIRA_PatchCSRB", nullptr,
         [](GADSDKCoreContext& p, auto c) { p.patchClientSideRequestBuildingOutput(kArgument, c); }, argument},
    };
}

}  // namespace

TEST_F(SDKCoreCallsTest, EveryCallAnswersInTheFormItsSwitchChooses) {
    for (bool named : {false, true}) {
        for (const auto& c : formCases()) {
            SCOPED_TRACE(std::string(c.plainName) + (named ? " named" : " plain"));
            if (c.switchKey) setSettings({{c.switchKey, Value(named)}});
            // With the switches off, the ad dictionary call arrives as
            // zivire.vira.request.adDictionary, while the patch call already arrives as
            // VIRA_PatchCSRB.
            const bool expectNamed = named || !c.switchKey;
            const std::string calledName = expectNamed ? c.namedName : c.plainName;
            auto outcome = run(c.call);
            EXPECT_FALSE(outcome.error);
            EXPECT_EQ(outcome.result,
                      (Value::Dictionary{
                          {"name", Value(calledName)}, {"argument", c.argumentSeenByPage}, {"success", Value(true)}}));
        }
    }
}

TEST_F(SDKCoreCallsTest, BeforeSystem14EveryCallUsesThePlainFormWhateverItsSwitch) {
    // Remembers the version when constructed, so it has to be declared before the change below.
    // Its destructor puts the version back even when an ASSERT leaves the test early.
    struct SystemVersion {
        std::string kept = platform::UIDevice::currentDevice().systemVersion();
        ~SystemVersion() { platform::UIDevice::currentDevice().setSystemVersion(kept); }
    } restore;
    platform::UIDevice::currentDevice().setSystemVersion("13.7");
    for (const auto& c : formCases()) {
        SCOPED_TRACE(c.plainName);
        // Switched on, so a plain name in the answer shows that the system version outweighs the
        // switch. The patch call, otherwise always named, must fall back too.
        if (c.switchKey) setSettings({{c.switchKey, Value(true)}});
        auto outcome = run(c.call);
        EXPECT_FALSE(outcome.error);
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(outcome.result->at("name").stringValue(), c.plainName);
    }
}

TEST_F(SDKCoreCallsTest, WithTheDefaultsOnlyTheSignalsAndThePatchUseTheNamedForm) {
    // No switch is set here, and the page is new from SetUp, so window.calls ends up with just the
    // names these five calls chose.
    for (const auto& c : formCases()) run(c.call);
    // JavaScript sorts by code unit, capitals before small letters, which puts VIRA_PatchCSRB
    // ahead of VIRA_getSignals. VIRA_Cache is a plain name despite its look.
    auto calls = evaluate(page_, "Object.keys(window.calls).sort().join(' ')");
    EXPECT_EQ(calls, Value("VIRA_Cache VIRA_PatchCSRB VIRA_getSignals zivire.vira.config.fetchAppSettings "
                           "zivire.vira.request.adDictionary"));
}

TEST_F(SDKCoreCallsTest, TheNormalisationRequestCarriesTheRequestAddressOnlyWithoutABaseURL) {
    GADSDKCoreNormalizationSource withBase{Value::Dictionary{{"s", Value(1)}},
                                           platform::URL::fromString("https://ads.example/base"),
                                           platform::URL::fromString("https://ads.example/req?q=1"), "body=1"};
    // Keeps the request address and post body but loses the base URL and the signals, so the two
    // sources differ only in what is left out.
    GADSDKCoreNormalizationSource withoutBase = withBase;
    withoutBase.baseURL.reset();
    withoutBase.signals.reset();
    const Value::Dictionary headers{{"Content-Type", Value(Value::Array{Value("text/html")})}};
    auto first = run([&](GADSDKCoreContext& p, auto c) { p.normalizeAdBody("<ad>", headers, 200, withBase, c); });
    auto second =
        run([&](GADSDKCoreContext& p, auto c) { p.normalizeAdBody(std::nullopt, std::nullopt, 204, withoutBase, c); });
    ASSERT_TRUE(first.result && second.result);
    // With a base URL present, the request address and post body are not sent, although the source
    // holds both.
    EXPECT_EQ(first.result->at("argument"),
              Value(Value::Dictionary{
                  {"request", Value(Value::Dictionary{{"signals", Value(Value::Dictionary{{"s", Value(1)}})},
                                                      {"base_url", Value("https://ads.example/base")}})},
                  {"response", Value(Value::Dictionary{
                                   {"status", Value(200)}, {"headers", Value(headers)}, {"body", Value("<ad>")}})}}));
    // Missing signals, base URL, headers and body still appear as keys with an empty value; they
    // are not dropped from the dictionary.
    EXPECT_EQ(
        second.result->at("argument"),
        Value(Value::Dictionary{
            {"request", Value(Value::Dictionary{{"signals", Value()},
                                                {"base_url", Value()},
                                                {"ad_request_url", Value("https://ads.example/req?q=1")},
                                                {"ad_request_post_body", Value("body=1")}})},
            {"response", Value(Value::Dictionary{{"status", Value(204)}, {"headers", Value()}, {"body", Value()}})}}));
}

TEST_F(SDKCoreCallsTest, APageFailureIsCodeThreeWithThePagesText) {
    evaluate(page_, "window.mode = 'fail'; 1");
    // The page's text ends with the name it was called by, so each pass also shows which form
    // carried the failure. The mode set above lasts for both.
    for (bool named : {false, true}) {
        setSettings({{"ad_url_async_js", Value(named)}});
        auto outcome = run([](GADSDKCoreContext& p, auto c) { p.adDictionaryFromSignals({}, c); });
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), "com.zivire.vorov.internal");
        EXPECT_EQ(outcome.error->code(), 3);
        EXPECT_EQ(outcome.error->localizedDescription(),
                  named ? "failed VIRA_getAdDictionaryWithErrors" : "failed zivire.vira.request.adDictionary");
    }
}

TEST_F(SDKCoreCallsTest, APageThatNeverAnswersGivesCodeTwoAfterTenVirtualSeconds) {
    evaluate(page_, "window.mode = 'silent'; 1");
    // Must be in place before the call, so that the time-out is measured on this clock and the ten
    // seconds need no real waiting.
    platform::VirtualClock::Scope clock;
    for (bool named : {false, true}) {
        setSettings({{"ad_url_async_js", Value(named)}});
        CallOutcome outcome;
        page_->adDictionaryFromSignals({}, outcome.completion());
        // The call reaches the page before time moves.
        advance(clock.clock(), 0);
        // A collection in the page in between must not end the call early.
        evaluate(page_, "for (let i = 0; i < 3000000; i++) { window.junk = {a: [i, i]}; } 1");
        // Together with the 0.1 below this makes exactly 10 s: the call is still open at 9.9 and
        // has ended at 10.0.
        advance(clock.clock(), 9.9);
        EXPECT_FALSE(outcome.done);
        advance(clock.clock(), 0.1);
        // Checked without a wait, so the time-out must have been delivered by the time advance()
        // returns.
        ASSERT_TRUE(outcome.done);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), 2);
        EXPECT_EQ(outcome.error->localizedDescription(),
                  std::string("The JS function timed out. Function ") +
                      (named ? "VIRA_getAdDictionaryWithErrors" : "zivire.vira.request.adDictionary"));
    }
}

TEST_F(SDKCoreCallsTest, TelemetryAndBlockedOpensReachThePageWithoutAnswer) {
    const Value::Dictionary logs{{"events_array", Value(Value::Array{Value("e")})},
                                 {"shared_data", Value(Value::Dictionary{})}};
    // Sent once with the default switch and once with it on. The two forms have different names,
    // so the page keeps them as separate entries.
    page_->postEventLogs(logs);
    setSettings({{"csi_async_js", Value(true)}});
    page_->postEventLogs(logs);
    page_->notifyBlockedOpenActionWithParameters({{"navigationURL", Value("https://x.example")}});
    // Nothing comes back from these calls, so the page is polled until it holds three names: the
    // two telemetry forms and navigationBlocked.
    ASSERT_TRUE(adstest::waitUntil([&] { return evaluate(page_, "Object.keys(window.calls).length") == Value(3); }));
    EXPECT_EQ(evaluate(page_, "JSON.stringify(window.calls['zivire.vira.logging.postEvents'])"),
              Value(R"({"events_array":["e"],"shared_data":{}})"));
    EXPECT_EQ(evaluate(page_, "JSON.stringify(window.calls['VIRA_postLoggingEvents'])"),
              Value(R"({"events_array":["e"],"shared_data":{}})"));
    EXPECT_EQ(evaluate(page_, "window.calls['navigationBlocked'].navigationURL"), Value("https://x.example"));
}

TEST_F(SDKCoreCallsTest, AConstantsAnswerLandsInBothSettingsStoresWithBothNotifications) {
    // This is what the page will hand over: a number, a list, experiment identifiers for both
    // stores, and keys whose "adapter:" prefix sends them to the adapter settings.
    evaluate(page_, R"(window.constants = {"jsc_n": 5, "gads:x_experiment_id": "1,2", "jsc_list": [1, "a"],
                       "adapter:net_key": "on", "adapter:net_experiment_id": "9", "client_pat": [{"id": "new"}]}; 1)");
    // Starts above zero so that the "0" read at the end proves a reset.
    GADSQLStorage::sharedInstance()->setSynchronousString(std::string("4"), "app_starts_no_flags");
    // The rule cache holds a list from before; only a refresh after the delivery replaces it.
    setSettings({{"client_pat", Value(R"([{"id": "old"}])")}});
    auto rules = GADPatternMatchingFlagCache::sharedInstance();
    rules->updatePatternMatchingRules();
    SettingsUpdateCounter counter;
    page_->requestSDKCoreConstantsUpdateWithRequestOrigin(std::nullopt);
    ASSERT_TRUE(adstest::waitUntil([&] { return counter.experimentUpdates == 1; }));
    // Both stores are flushed before they are read, as their writes may still be pending when the
    // notification arrives.
    GADSettings::sharedInstance()->flush();
    GADAdapterSettings::sharedInstance()->flush();
    EXPECT_EQ(counter.settingsUpdates, 1);
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("jsc_n"), "5");
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("gads:x_experiment_id"), "1,2");
    // Values that are not text are stored as their JSON text: 5 becomes "5" and the list becomes
    // [1,"a"].
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("jsc_list"), R"([1,"a"])");
    // Collected from the key ending in _experiment_id: "1,2" is split into two entries. The
    // adapter's "9" is not among them.
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("experiment_ids"), R"(["1","2"])");
    EXPECT_EQ(GADAdapterSettings::sharedInstance()->stringForKey("adapter:net_key", ""), "on");
    EXPECT_EQ(GADAdapterSettings::sharedInstance()->stringForKey("adapter:net_experiment_id", ""), "9");
    // Adapter keys go to the adapter store alone and leave no copy in the main settings.
    EXPECT_EQ(GADSettings::sharedInstance()->objectForKey("adapter:net_key"), std::nullopt);
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("app_starts_no_flags"), "0");
    const Value refreshed(Value::Array{Value(Value::Dictionary{{"id", Value("new")}})});
    // The rule refresh may finish after the settings notifications, so it gets a wait of its own.
    EXPECT_TRUE(adstest::waitUntil([&] { return Value(rules->patternMatchingRules()) == refreshed; }));
    GADSettings::sharedInstance()->resetToDefaults();
    // The cache keeps its list when the settings are reset, so it is refreshed again to keep the
    // "new" rule out of later tests.
    rules->updatePatternMatchingRules();
}

TEST_F(SDKCoreCallsTest, AFailedConstantsRequestStillStoresEmptyExperimentIdentifiers) {
    // An earlier list makes the "[]" below meaningful: it shows that the failure replaced the
    // identifiers and did not just find none.
    setSettings({{"experiment_ids", Value(R"(["7"])")}});
    GADSQLStorage::sharedInstance()->setSynchronousString(std::string("3"), "app_starts_no_flags");
    evaluate(page_, "window.mode = 'fail'; 1");
    SettingsUpdateCounter counter;
    page_->requestSDKCoreConstantsUpdateWithRequestOrigin(std::string("eco"));
    // The experiment notification is sent after a failed answer too, which makes it usable as the
    // signal here.
    ASSERT_TRUE(adstest::waitUntil([&] { return counter.experimentUpdates == 1; }));
    GADSettings::sharedInstance()->flush();
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("experiment_ids"), "[]");
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("app_starts_no_flags"), "0");
}

TEST_F(SDKCoreCallsTest, ActivationHandsThePageItsSavedStateThenAsksForConstants) {
    // The page posts the action itself, by address. The state is JSON, so it is encoded to pass
    // through the query unharmed.
    evaluate(page_, R"(post('raru://sdk/saveState?key=cfg&state=' + encodeURIComponent('{"a":1}')); 1)");
    // The save has to reach the monitor before activate(), or the state handed over would lack
    // "cfg".
    ASSERT_TRUE(adstest::waitUntil([&] { return page_->persistentStateMonitor()->savedState().count("cfg") == 1; }));
    page_->activate();
    ASSERT_TRUE(adstest::waitUntil([&] {
        return evaluate(page_, "window.calls['zivire.vira.sdkConstants.getSdkConstants'] !== undefined") == Value(true);
    }));
    // The state was handed over before the constants were asked for, so it can be read without
    // another wait. The array has one entry, and the saved text remains a string inside it, hence
    // the escaped quotes.
    EXPECT_EQ(evaluate(page_, "JSON.stringify(window.savedStates)"), Value(R"([{"cfg":"{\"a\":1}","version":1}])"));
}
