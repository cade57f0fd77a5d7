// The user's privacy choices: the built-in default keeps identifiers out of storage, the page's
// "setUserPreferences" action lets them in, a consent tool's write to the standard user defaults
// asks the page for new constants once, and the page's saved state comes back on activation.

#include <gtest/gtest.h>

#include <map>

#include "SDKCoreTestSupport.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADPersistentStateMonitor.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/prefs/GADPAIDManager.h"
#include "ads/core/prefs/GADUserPreferences.h"
#include "ads/core/prefs/GADUserPreferencesAction.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/core/Clock.h"
#include "platform/device/ASIdentifierManager.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/device/IdentifierForVendor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPCookieStorage.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

// Runs the asynchronous creation block of the shared preferences and waits for its answer, so that
// tests can collect the signals in one call. A null signal gives an empty dictionary, and missing
// keys then show up in the checks of the caller.
Value::Dictionary signals() {
    std::shared_ptr<const GADSignal> signal;
    bool done = false;
    GADAsynchronousSignalCreationBlock create;
    EXPECT_TRUE(GADUserPreferences::sharedInstance()->getAsynchronousSignalCreationBlock(create));
    create([&](std::shared_ptr<const GADSignal> s) {
        // The result is passed to the main queue, so the locals captured by reference are written
        // there and not on whichever thread answers. The signal itself is captured by value,
        // because the callback's parameter is gone by the time the block runs.
        platform::DispatchQueue::main()->async([&, s] {
            signal = s;
            done = true;
        });
    });
    EXPECT_TRUE(adstest::waitUntil([&] { return done; }));
    Value::Dictionary dictionary;
    if (signal) signal->addSignalEntriesToMutableDictionary(dictionary);
    return dictionary;
}

// A snapshot of the identifier suite: later writes do not show in a dictionary already taken, so
// tests that wait for a write call this again on each attempt.
Value::Dictionary suite() { return platform::UserDefaults::suite("__gads__")->dictionaryRepresentation(); }

// Collects error events for as long as it lives. The observer captures this object's address, so
// the destructor must remove it before the members go. Events may come from other threads, hence
// the lock and the copy that all() returns.
struct ErrorEvents {
    std::mutex lock;
    std::vector<std::string> messages;
    ErrorEvents() {
        GADSetErrorEventObserverForTesting([this](const std::string& message) {
            std::lock_guard<std::mutex> guard(lock);
            messages.push_back(message);
        });
    }
    ~ErrorEvents() { GADSetErrorEventObserverForTesting(nullptr); }
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> guard(lock);
        return messages;
    }
};

// The identifier events the touch and click signals hold, by event type ("7", "8"): the
// identifier, or "none" for a withdrawal.
std::map<std::string, std::string> identifierGestures() {
    std::string token;
    EXPECT_TRUE(GADTouchSignals::sharedInstance().writeViewValueWithoutView(token));
    std::map<std::string, std::string> events;
    const Value::Dictionary record = GADTouchSignals::decodeToken(token).value_or(Value::Dictionary{});
    if (const Value* up = record.contains("up") ? &record.at("up") : nullptr; up && up->isArray()) {
        for (const Value& event : *up->asArray()) {
            const Value* identifier = event.find("id");
            events[event.find("t")->stringValue()] = identifier ? identifier->stringValue() : "none";
        }
    }
    return events;
}

// The value is a constant because the tests tell cookies apart by name and expect them to be
// cleared by domain.
platform::HTTPCookie cookie(const std::string& name, const std::string& domain) {
    platform::HTTPCookie c;
    c.name = name;
    c.value = "1";
    c.domain = domain;
    return c;
}

std::vector<std::string> cookieNames() {
    std::vector<std::string> names;
    for (const platform::HTTPCookie& c : platform::HTTPCookieStorage::shared().cookies()) names.push_back(c.name);
    return names;
}

// The built-in "default_pr_config".
const Value::Dictionary kDefaultConfiguration{
    {"ad_storage", Value("denied")}, {"analytics_storage", Value("denied")}, {"gad_idless", Value("1")}};

}  // namespace

// Each test starts from what a fresh process holds, whatever ran before it: the built-in default
// configuration and none of the page's on record, the identifier manager storing only what that
// allows, neither the publisher's nor the user's switch, and the observed consent keys absent and
// cached as absent.
class UserPreferences : public ::testing::Test {
protected:
    // The order matters: the default configuration is set first, then the consent keys are
    // removed, then the page's configuration is dropped, and last the identifier manager is
    // brought in line with the result. Each asynchronous step is waited for, so that its effects
    // do not reach into the test body.
    void SetUp() override {
        const auto& preferences = GADUserPreferences::sharedInstance();
        setSettings({{"default_pr_config", Value(R"({"ad_storage":"denied","analytics_storage":"denied","gad_idless":"1"})")}});
        auto defaults = platform::UserDefaults::standard();
        bool consentKeysRemoved = false;
        for (const char* key : {"IABTCF_PurposeConsents", "IABTCF_TCString"}) {
            // Absent keys are skipped and not counted. Without a removal there is no change for
            // the cache to follow, and so nothing to wait for.
            if (defaults->objectForKey(key).isNull()) continue;
            defaults->removeObject(key);
            consentKeysRemoved = true;
        }
        if (consentKeysRemoved) {
            ASSERT_TRUE(adstest::waitUntil([] {
                // "gad_empty" is what the cache holds for an observed key that is absent, so both
                // keys remain in the dictionary even with nothing stored.
                return GADCachedDefaults() == Value::Dictionary{{"IABTCF_PurposeConsents", Value("gad_empty")},
                                                                {"IABTCF_TCString", Value("gad_empty")}};
            }));
        }
        // The present time is used as the stamp because an update older than the last accepted one
        // is ignored. With a stamp of 0, the configuration of an earlier test could survive this
        // call.
        preferences->setPreferencesConfiguration(std::nullopt, GADSecondsSinceBoot());
        ASSERT_TRUE(adstest::waitUntil([&] {
            return preferences->preferencesConfiguration() == kDefaultConfiguration &&
                   GADSQLStorage::sharedInstance()->stringForKey("pr_config").empty();
        }));
        // A test may have set the manager's storage itself, behind the preferences' back.
        GADPAIDManager::sharedInstance().setStorageAllowed(preferences->identifiersAllowed());
        // The two switches live in different stores: the publisher's in the SQL storage and the
        // user's in the identifier suite. Both have to be cleared.
        GADSQLStorage::sharedInstance()->setString("", "pauid_v2_pub_enabled");
        platform::UserDefaults::suite("__gads__")->removeObject("paid_v2_user_enabled");
    }
};

TEST_F(UserPreferences, WithTheDefaultsIdentifiersAreNeitherAllowedNorStored) {
    Value::Dictionary values = signals();
    EXPECT_EQ(values["client_purpose_one"], Value(false));
    EXPECT_EQ(values["eco"], Value(Value::Dictionary{
                                 {"ad_storage", Value("denied")}, {"analytics_storage", Value("denied")}, {"gad_idless", Value("1")}}));
    // Identifiers are still made and sent when storage is not allowed; they just stay in memory,
    // which is why the suite is found empty a few lines below.
    ASSERT_TRUE(values["pauid"].isString());
    ASSERT_TRUE(values["pauid_v2"].isString());
    // The user's switch is not on record here, and a missing choice counts as enabled.
    EXPECT_EQ(values["pauid_user_enabled"], Value(true));
    EXPECT_TRUE(suite().empty()) << Value(suite()).toJSON();
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("pr_config"), "");
    // The observed consent keys were never written: cached at start as absent.
    EXPECT_EQ(GADCachedDefaults(),
              (Value::Dictionary{{"IABTCF_PurposeConsents", Value("gad_empty")}, {"IABTCF_TCString", Value("gad_empty")}}));
}

TEST_F(UserPreferences, ThePagesConfigurationIsStoredAndLetsTheIdentifiersIntoStorage) {
    auto source = std::make_shared<ActionSource>();
    auto monitor = GADPersistentStateMonitor::make(source);
    ErrorEvents errors;
    postAction("setUserPreferences", source, Value(Value::Dictionary{{"args", Value("not json")}}));
    // The error must be there as soon as the action returns, since the check does not wait.
    // Searching backwards from position 0 can match at the very start alone, so the next line
    // tests for a prefix and leaves the rest of the parser's message open.
    EXPECT_EQ(errors.all().size(), 1u);
    EXPECT_EQ(errors.all().at(0).rfind("Invalid user preferences. Error: ", 0), 0u) << errors.all().at(0);

    // Taken once and used again below, so that later updates can be placed exactly before or
    // exactly at the moment of this one.
    const double startSignals = GADSecondsSinceBoot();
    postAction("setUserPreferences", source,
               Value(Value::Dictionary{{"start_signals_timestamp", Value(startSignals)},
                                       {"args", Value(R"({"ad_storage":"granted","gad_idless":false})")}}));
    const auto& preferences = GADUserPreferences::sharedInstance();
    ASSERT_TRUE(adstest::waitUntil([&] { return preferences->identifiersAllowed(); }));
    // The page's configuration replaces the default as a whole: "analytics_storage", which the
    // default has and the page did not mention, is not merged in.
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("pr_config"), R"({"ad_storage":"granted","gad_idless":false})");

    Value::Dictionary values = signals();
    EXPECT_EQ(values["client_purpose_one"], Value(true));
    // The suite is written some time after the identifiers were handed out, so the test waits for
    // the second identifier and then takes one snapshot for the four checks.
    ASSERT_TRUE(adstest::waitUntil([&] { return suite().count("paid_v2") == 1; }));
    Value::Dictionary stored = suite();
    EXPECT_EQ(stored["paid"], values["pauid"]);
    EXPECT_EQ(stored["paid_v2"], values["pauid_v2"]);
    EXPECT_TRUE(stored["paid_timestamp"].isDate());
    EXPECT_TRUE(stored["paid_v2_timestamp"].isDate());

    // An update computed before the accepted one changes nothing.
    preferences->setPreferencesConfiguration(Value::Dictionary{{"gad_idless", Value("1")}}, startSignals - 1);
    EXPECT_TRUE(preferences->identifiersAllowed());
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("pr_config"), R"({"ad_storage":"granted","gad_idless":false})");
    // One computed at the same moment as the accepted one is taken.
    preferences->setPreferencesConfiguration(Value::Dictionary{{"ad_storage", Value("denied")}, {"gad_idless", Value(false)}},
                                             startSignals);
    EXPECT_EQ(preferences->preferencesConfiguration(),
              (Value::Dictionary{{"ad_storage", Value("denied")}, {"gad_idless", Value(false)}}));
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("pr_config"), R"({"ad_storage":"denied","gad_idless":false})");
    // A configuration that says nothing of "gad_idless" allows the identifiers too.
    preferences->setPreferencesConfiguration(Value::Dictionary{{"ad_storage", Value("granted")}}, startSignals);
    EXPECT_EQ(preferences->preferencesConfiguration(), (Value::Dictionary{{"ad_storage", Value("granted")}}));
    EXPECT_TRUE(preferences->identifiersAllowed());
    EXPECT_EQ(signals()["client_purpose_one"], Value(true));
}

TEST_F(UserPreferences, AConsentToolsWriteAsksThePageForConstantsOnceWithOriginEco) {
    GADUserPreferences::sharedInstance();
    installRoutes();
    setSettings({{"allow_early_networking_before_init", Value("1")}, {"sc_html_url", Value(serverURL(kPagePath))}});
    std::mutex lock;
    std::vector<std::optional<std::string>> origins;
    // Stands in for the page's signals and records the origin of each request. It refers to locals
    // of this test, so it has to be removed before they go out of scope.
    GADSDKCoreContext::setConstantsSignalsProvider(
        [&](const std::optional<std::string>& origin, std::function<void(std::optional<Value::Dictionary>)> ask) {
            {
                // The lock covers just the push and is released before ask runs. Whatever the
                // answer sets off may then call the provider again without locking the same mutex
                // twice.
                std::lock_guard<std::mutex> guard(lock);
                origins.push_back(origin);
            }
            ask(std::nullopt);
        });
    std::shared_ptr<GADSDKCoreContext> page;
    GADJSContextController::sharedInstance()->asyncSDKCoreContext(
        [&](std::shared_ptr<GADSDKCoreContext> p, std::optional<platform::Error>) {
            // The page is kept in a local of the test, which holds a reference to it while the
            // consent keys change. It is assigned on the main queue because the callback may come
            // from another thread.
            platform::DispatchQueue::main()->async([&, p] { page = p; });
        });
    ASSERT_TRUE(adstest::waitUntil([&] { return page != nullptr; }));
    // Counts just the requests with origin "eco". Requests with another origin, or with none, may
    // be made while the page loads and do not disturb the count.
    auto ecoCount = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return std::count(origins.begin(), origins.end(), std::optional<std::string>("eco"));
    };
    ASSERT_EQ(ecoCount(), 0);

    // Both observed keys change within one turn of the main loop, as a consent form writes them.
    auto defaults = platform::UserDefaults::standard();
    defaults->setObject("IABTCF_TCString", Value("CPXxRfAPXxRfAAfKABENB-CgAAAAAAAAAAYgAAAAAAAA"));
    defaults->setObject("IABTCF_PurposeConsents", Value("1111111111"));
    ASSERT_TRUE(adstest::waitUntil([&] { return ecoCount() == 1; }));
    // Reaching one does not show that a second request is not still coming. Running the main loop
    // a little longer gives it the chance to arrive before the count is checked again.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(ecoCount(), 1);

    // The page's configuration is dropped until it answers with a new one.
    ASSERT_TRUE(adstest::waitUntil([&] { return !GADUserPreferences::sharedInstance()->identifiersAllowed(); }));
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("pr_config"), "");
    // The cache must follow the new values, in place of the "gad_empty" marks that SetUp left. A
    // stale copy would make the same keys look changed at the next comparison.
    EXPECT_EQ(GADCachedDefaults(), (Value::Dictionary{{"IABTCF_PurposeConsents", Value("1111111111")},
                                                      {"IABTCF_TCString", Value("CPXxRfAPXxRfAAfKABENB-CgAAAAAAAAAAYgAAAAAAAA")}}));
    GADSDKCoreContext::setConstantsSignalsProvider(nullptr);
}

TEST_F(UserPreferences, AllowedIdentifiersGoToTheTouchSignalsAndDisallowingWithdrawsThemAndClearsCookies) {
    const auto& preferences = GADUserPreferences::sharedInstance();
    // The list of addresses holds one entry that is no URL. The cookies of the valid entry must be
    // cleared all the same.
    setSettings({{"gesture_flags", Value(R"({"key_1":true})")},
                 {"clear_cookies_url_array", Value(R"(["https://ads.cookies.example/","not a url"])")}});
    preferences->setPreferencesConfiguration(Value::Dictionary{{"gad_idless", Value(false)}}, GADSecondsSinceBoot());
    ASSERT_TRUE(adstest::waitUntil([&] { return preferences->identifiersAllowed(); }));

    Value::Dictionary values = signals();
    ASSERT_TRUE(values["pauid"].isString());
    ASSERT_TRUE(values["pauid_v2"].isString());
    // Reading through asString() needs both values to be strings, which the two assertions above
    // make sure of. Type "7" carries the first identifier and type "8" the second.
    const std::map<std::string, std::string> handed{{"7", *values["pauid"].asString()},
                                                    {"8", *values["pauid_v2"].asString()}};
    EXPECT_TRUE(adstest::waitUntil([&] { return identifierGestures() == handed; }));

    auto& jar = platform::HTTPCookieStorage::shared();
    // One cookie belongs to the host in the list and the other to an unrelated one, so the test
    // can tell clearing by address from emptying the whole jar.
    jar.setCookie(cookie("ad_server", "ads.cookies.example"));
    jar.setCookie(cookie("elsewhere", "other.test"));
    // The stamp is taken anew and cannot be earlier than that of the allowing update, so this one
    // is accepted. It sets off both the withdrawal and the clearing of cookies, which are waited
    // for separately.
    preferences->setPreferencesConfiguration(Value::Dictionary{{"gad_idless", Value("1")}}, GADSecondsSinceBoot());
    const std::map<std::string, std::string> withdrawn{{"7", "none"}, {"8", "none"}};
    EXPECT_TRUE(adstest::waitUntil([&] { return identifierGestures() == withdrawn; }));
    EXPECT_TRUE(adstest::waitUntil([&] { return cookieNames() == std::vector<std::string>{"elsewhere"}; }));

    // The jar and the settings are shared by the process, so the remaining cookie is removed and
    // the flag switched off for the tests that follow.
    jar.removeAllCookies();
    setSettings({{"gesture_flags", Value(R"({"key_1":false})")}});
}

TEST_F(UserPreferences, ANewDefaultConfigurationReplacesThePagesUntilItAnswersAgain) {
    const auto& preferences = GADUserPreferences::sharedInstance();
    const auto& storage = GADSQLStorage::sharedInstance();
    preferences->setPreferencesConfiguration(Value::Dictionary{{"ad_storage", Value("granted")}}, GADSecondsSinceBoot());
    // The page's configuration has to be on record first, or its removal by the new default could
    // not be seen.
    ASSERT_TRUE(adstest::waitUntil([&] { return storage->stringForKey("pr_config") == R"({"ad_storage":"granted"})"; }));

    // Here "gad_idless" is the string "0", which must count as false just as the boolean does: the
    // identifiers are allowed. The "eco" signal nevertheless passes the string on unchanged.
    setSettings({{"default_pr_config", Value(R"({"ad_storage":"denied","gad_idless":"0"})")}});
    const Value::Dictionary changed{{"ad_storage", Value("denied")}, {"gad_idless", Value("0")}};
    ASSERT_TRUE(adstest::waitUntil([&] { return preferences->preferencesConfiguration() == changed; }));
    EXPECT_EQ(storage->stringForKey("pr_config"), "");
    EXPECT_TRUE(preferences->identifiersAllowed());
    EXPECT_EQ(signals()["eco"], Value(changed));

    setSettings({{"default_pr_config", Value(R"({"ad_storage":"denied","analytics_storage":"denied","gad_idless":"1"})")}});
    EXPECT_TRUE(adstest::waitUntil([&] { return !preferences->identifiersAllowed(); }));
    // The page's configuration was already dropped: the new default alone takes the identifiers out of storage.
    EXPECT_TRUE(adstest::waitUntil([] { return suite().count("paid") == 0 && suite().count("paid_v2") == 0; }))
        << Value(suite()).toJSON();
}

TEST_F(UserPreferences, ThePublishersSwitchForTheFirstPartyIdentifierIsKeptAndSent) {
    const auto& storage = GADSQLStorage::sharedInstance();
    GADPAIDManager& manager = GADPAIDManager::sharedInstance();
    auto& configuration = *GADRequestConfiguration::sharedInstance();
    Value::Dictionary values = signals();
    // As long as the publisher has not chosen, the key is left out. Once a choice is made, both
    // false and true are sent.
    EXPECT_FALSE(values.contains("pauid_pub_enabled"));
    const Value first = values["pauid_v2"];
    ASSERT_TRUE(first.isString());

    // Switching off stores "0", takes the identifier and its time out of the signals and resets
    // the identifier, as the comparison with the first one shows.
    configuration.setPublisherFirstPartyIDEnabled(false);
    EXPECT_EQ(storage->stringForKey("pauid_v2_pub_enabled"), "0");
    values = signals();
    EXPECT_EQ(values["pauid_pub_enabled"], Value(false));
    EXPECT_FALSE(values.contains("pauid_v2"));
    EXPECT_FALSE(values.contains("pauid_tm_v2"));

    // Switched off already: the identifier made since is not reset again.
    const GADPAIDIdentifier made = manager.PAIDV2WithTTL(33696000);
    EXPECT_NE(Value(made.identifier), first);
    configuration.setPublisherFirstPartyIDEnabled(false);
    EXPECT_EQ(manager.PAIDV2WithTTL(33696000), made);

    configuration.setPublisherFirstPartyIDEnabled(true);
    EXPECT_EQ(storage->stringForKey("pauid_v2_pub_enabled"), "1");
    values = signals();
    EXPECT_EQ(values["pauid_pub_enabled"], Value(true));
    // Switching on again does not reset anything: the identifier made while the switch was off is
    // the one now sent.
    EXPECT_EQ(values["pauid_v2"], Value(made.identifier));
    storage->setString("", "pauid_v2_pub_enabled");
}

// "args" must be a string holding a JSON object. An array, a bare object or a missing entry
// refuses the whole update, while a missing stamp or one of the wrong type merely counts as 0: the
// string "12" is not converted to a number.
TEST(UserPreferencesAction, ReadsTheConfigurationAndAFiniteTimeStamp) {
    struct Case {
        const char* parameters;
        bool accepted;
        double timestamp;
    };
    const Case cases[] = {
        {R"({"start_signals_timestamp": 12.5, "args": "{\"gad_idless\": false}"})", true, 12.5},
        {R"({"args": "{}"})", true, 0},
        {R"({"start_signals_timestamp": "12", "args": "{}"})", true, 0},
        {R"({"start_signals_timestamp": 1e308, "args": "{}"})", true, 1e308},
        {R"({"args": "not json"})", false, 0},
        {R"({"args": "[1]"})", false, 0},
        {R"({"args": {"gad_idless": false}})", false, 0},
        {R"({"start_signals_timestamp": 3})", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        platform::Error error;
        // Both results are dereferenced unchecked, so each row has to be a valid JSON object, even
        // those whose "args" is meant to be refused.
        auto update = GADUserPreferencesUpdateFromParameters(*Value::fromJSON(c.parameters)->asDictionary(), &error);
        ASSERT_EQ(update.has_value(), c.accepted);
        if (update) EXPECT_EQ(update->timestamp, c.timestamp);
    }
    // A stamp no later update could pass is read as none.
    Value::Dictionary infinite{{"start_signals_timestamp", Value(std::numeric_limits<double>::infinity())},
                               {"args", Value("{}")}};
    EXPECT_EQ(GADUserPreferencesUpdateFromParameters(infinite, nullptr)->timestamp, 0);
}

// With a lifetime of 29 days, an identifier 30 days old is replaced, and one of 28 days is kept
// along with its date. An age of -1 puts the date a day into the future: the identifier is kept,
// but its date is brought back to the present, or it would live a day longer than the lifetime
// allows.
TEST(PAIDManager, ExpiryReplacesOldIdentifiersAndReStampsFutureOnes) {
    const double day = 86400;
    const double ttl = 2505600;  // 29 days
    GADPAIDManager& manager = GADPAIDManager::sharedInstance();
    struct Case {
        double ageInDays;
        bool kept;
    };
    const Case cases[] = {{30, false}, {28, true}, {-1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ageInDays);
        const double now = platform::Clock::current().now();
        GADPAIDIdentifier old{"AAAAAAAA-0000-0000-0000-000000000001", Value::Date{now - c.ageInDays * day}};
        manager.updatePAIDV1(old);
        GADPAIDIdentifier got = manager.PAIDV1WithTTL(ttl);
        EXPECT_EQ(got.identifier == old.identifier, c.kept);
        // The clock is read again here because the new date was set after the row's own reading of
        // the time and may lie slightly past it.
        if (c.ageInDays < 0) EXPECT_LE(got.timestamp.secondsSince1970, platform::Clock::current().now());
        if (c.ageInDays >= 0 && c.kept) EXPECT_EQ(got.timestamp, old.timestamp);
    }
    // Importing does nothing while an identifier is held.
    GADPAIDIdentifier held = manager.PAIDV1WithTTL(ttl);
    manager.importPAIDDataWithV1Identifier(GADPAIDIdentifier{"BBBBBBBB-0000-0000-0000-000000000002", Value::Date{1}});
    EXPECT_EQ(manager.PAIDV1WithTTL(ttl), held);

    // Without storage, identifiers stay in memory and the suite is emptied.
    // Disallowing forgets the held identifier: the process makes its own.
    manager.setStorageAllowed(false);
    // The second call must return the same identifier as the first: without storage it is kept in
    // memory and not made anew on each request.
    GADPAIDIdentifier first = manager.PAIDV1WithTTL(ttl);
    EXPECT_NE(first.identifier, held.identifier);
    EXPECT_EQ(manager.PAIDV1WithTTL(ttl), first);
    EXPECT_EQ(suite().count("paid"), 0u);
    // Allowing storage writes the identifier already in use, so the one sent before and the one
    // stored agree.
    manager.setStorageAllowed(true);
    EXPECT_EQ(suite()["paid"], Value(first.identifier));

    // Allowing again, or updating to the identifier already held, leaves the suite untouched.
    auto stored = platform::UserDefaults::suite("__gads__");
    int writes = 0;
    // Counts changes of this one suite by observing with its address as the sender, which makes
    // even a rewrite of equal values visible; comparing the contents before and after would miss
    // that.
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::UserDefaults::kDidChangeNotification, stored.get(), nullptr,
        [&](const platform::Notification&) { ++writes; });
    manager.setStorageAllowed(true);
    manager.updatePAIDV1(GADPAIDIdentifier{first.identifier, first.timestamp});
    EXPECT_EQ(writes, 0);
}

// The switch travels as the strings "0" and "1" and is stored in that form, while the manager
// answers with a boolean.
TEST_F(UserPreferences, TheCreativesPersonalizationActionsReachTheIdentifierManager) {
    GADUserPreferences::sharedInstance();
    auto creative = std::make_shared<ActionSource>();
    GADPAIDManager& manager = GADPAIDManager::sharedInstance();
    postAction("setPAIDPersonalizationEnabled", creative, Value(Value::Dictionary{{"enabled", Value("0")}}));
    EXPECT_FALSE(manager.PAIDV2UserEnabled());
    EXPECT_EQ(suite()["paid_v2_user_enabled"], Value("0"));
    postAction("setPAIDPersonalizationEnabled", creative, Value(Value::Dictionary{{"enabled", Value("1")}}));
    EXPECT_TRUE(manager.PAIDV2UserEnabled());
    EXPECT_EQ(suite()["paid_v2_user_enabled"], Value("1"));

    // Set on the manager directly, past the preferences. SetUp brings the two back in line before
    // the next test of this fixture.
    manager.setStorageAllowed(true);
    GADPAIDIdentifier before = manager.PAIDV2WithTTL(33696000);
    postAction("resetPAID", creative, Value(Value::Dictionary{}));
    EXPECT_NE(manager.PAIDV2WithTTL(33696000).identifier, before.identifier);
}

namespace {

// Fixed before any test reads it: the first vendor identifier read is kept for the process.
const bool kVendorFixed = (platform::IdentifierForVendor::setForTesting("6F1D2C3B-4A59-4687-9A8B-7C6D5E4F3A2B"), true);

}  // namespace

// The device counts as a test device when the MD5 of the identifier being sent is in the
// configured list. With tracking denied or undecided the zero identifier is sent, its digest does
// not match, and the test keys are missing.
TEST_F(UserPreferences, TheTrackingStatusDecidesTheIdentifiersAndTheTestDevice) {
    ASSERT_TRUE(kVendorFixed);
    // MD5 hex digest of the advertising identifier below.
    const std::string hashed = "0cf5102c132d7a39ba6646ce6e8358dd";
    platform::ASIdentifierManager::setIdentifierForTesting("A1B2C3D4-0000-1111-2222-333344445555");
    GADRequestConfiguration::sharedInstance()->setTestDeviceIdentifiers(std::vector<std::string>{hashed});
    struct Case {
        bool trackingClassPresent;
        platform::ATTrackingManagerAuthorizationStatus status;
        int64_t authStatus;
        const char* rdid;
        bool testDevice;
    };
    const Case cases[] = {
        {true, platform::ATTrackingManagerAuthorizationStatus::Authorized, 3, "A1B2C3D4-0000-1111-2222-333344445555", true},
        {true, platform::ATTrackingManagerAuthorizationStatus::Denied, 2, "00000000-0000-0000-0000-000000000000", false},
        {true, platform::ATTrackingManagerAuthorizationStatus::NotDetermined, 0, "00000000-0000-0000-0000-000000000000", false},
        // Without the tracking class the status is unknown, and the identifier is sent as it is.
        {false, platform::ATTrackingManagerAuthorizationStatus::Denied, -1, "A1B2C3D4-0000-1111-2222-333344445555", true},
    };
    for (const Case& c : cases) {
        // In the last row the status is still set to Denied, yet -1 and the real identifier are
        // expected: without the class, the status set on it must not be consulted.
        platform::ATTrackingManager::setAvailable(c.trackingClassPresent);
        platform::ATTrackingManager::setTrackingAuthorizationStatus(c.status);
        Value::Dictionary values = signals();
        EXPECT_EQ(values["auth_status"], Value(c.authStatus));
        EXPECT_EQ(values["pii"], Value(Value::Dictionary{{"rdid", Value(c.rdid)},
                                                         {"is_lat", Value("1")},
                                                         {"idtype", Value("idfa")},
                                                         {"vid", Value("6F1D2C3B-4A59-4687-9A8B-7C6D5E4F3A2B")}}))
            << c.authStatus;
        EXPECT_EQ(values.contains("adtest"), c.testDevice) << c.authStatus;
        EXPECT_EQ(values.contains("test_mode"), c.testDevice) << c.authStatus;
    }

    // A configured test device marks its requests as test requests while the switch allows it.
    platform::ATTrackingManager::setAvailable(true);
    platform::ATTrackingManager::setTrackingAuthorizationStatus(platform::ATTrackingManagerAuthorizationStatus::Authorized);
    Value::Dictionary testDevice = signals();
    EXPECT_EQ(testDevice["adtest"], Value("on"));
    EXPECT_EQ(testDevice["test_mode"], Value("1"));
    EXPECT_EQ(testDevice["test_request"], Value(true));
    // Just "test_request" depends on this switch. "adtest" stays, since the device is still in the
    // list.
    setSettings({{"gads:realTestRequest:enabled", Value(false)}});
    testDevice = signals();
    EXPECT_EQ(testDevice["adtest"], Value("on"));
    EXPECT_FALSE(testDevice.contains("test_request"));
    setSettings({{"gads:realTestRequest:enabled", Value(true)}});

    // The inspector page's network extras go along while the device is in test mode and they last.
    platform::ATTrackingManager::setTrackingAuthorizationStatus(platform::ATTrackingManagerAuthorizationStatus::Authorized);
    const auto& storage = GADSQLStorage::sharedInstance();
    // The expiry is kept as text holding seconds since 1970. The first value lies far ahead, so
    // the extras are sent; 1000 is long past, so they are not.
    storage->setString("4102444800", "inspector_expiration");
    storage->setString(R"({"network":"extras"})", "inspector_extras");
    EXPECT_EQ(signals()["inspector_extras"], Value(R"({"network":"extras"})"));
    storage->setString("1000", "inspector_expiration");
    EXPECT_FALSE(signals().contains("inspector_extras"));
    // Collecting the signals after the expiry also removes the extras from storage, so a later
    // expiry cannot bring the old ones back.
    EXPECT_EQ(storage->stringForKey("inspector_extras"), "");

    // The advertising and vendor identifiers have a switch each. With both off, the "pii" entry is
    // left out altogether and not sent as an empty dictionary.
    setSettings({{"gads:idfa_lat_in_adrequest:enabled", Value(false)}, {"idfv_in_adrequest_enabled", Value(false)}});
    EXPECT_FALSE(signals().contains("pii"));
    setSettings({{"gads:idfa_lat_in_adrequest:enabled", Value(true)}, {"idfv_in_adrequest_enabled", Value(true)}});
    // The list of test devices, the tracking status and the identifier are shared by the process.
    // Left in place, they would mark the signals of later tests as coming from a test device.
    GADRequestConfiguration::sharedInstance()->setTestDeviceIdentifiers(std::nullopt);
    platform::ATTrackingManager::resetForTesting();
    platform::ASIdentifierManager::resetForTesting();
}

// The variable both marks the child process and names its case. In an ordinary run it is not set
// and the child test skips itself.
constexpr const char* kMigrationCaseVariable = "ADS_TESTS_PAUID_MIGRATION_CASE";

// Runs only as the process that UserPreferences.TheLegacyIdentifiersMoveToTheIdentifierManager
// starts: the legacy keys are written before the preferences exist, as an older version left them.
TEST(UserPreferencesMigrationChild, TheLegacyIdentifiersAreImportedOnce) {
    const char* which = std::getenv(kMigrationCaseVariable);
    if (!which) GTEST_SKIP() << "runs only as a fresh process";
    const std::string userEnabled = std::string(which) == "user-disabled" ? "0" : "";
    const auto& storage = GADSQLStorage::sharedInstance();
    // Seconds since 2001-01-01, a day old.
    const double stamp = platform::Clock::current().now() - 978307200 - 86400;
    storage->setString("LEGACY-FIRST", "pauid");
    storage->setString(std::to_string(stamp), "pauid_timestamp");
    storage->setString("LEGACY-SECOND", "pauid_v2");
    // Ten seconds older than the first, so that an import which mixed up the two dates would be
    // noticed.
    storage->setString(std::to_string(stamp - 10), "pauid_timestamp_v2");
    storage->setString(userEnabled, "pauid_v2_user_enabled");

    // Creating the shared preferences starts the import, so the legacy keys must be in place by
    // now. The emptied "pauid_v2" is taken as the sign that it is done, and "pauid" must then be
    // empty too.
    GADUserPreferences::sharedInstance();
    ASSERT_TRUE(adstest::waitUntil([&] { return storage->stringForKey("pauid_v2").empty(); }));
    EXPECT_EQ(storage->stringForKey("pauid"), "");
    GADPAIDManager& manager = GADPAIDManager::sharedInstance();
    const GADPAIDIdentifier first = manager.PAIDV1WithTTL(2505600);
    const GADPAIDIdentifier second = manager.PAIDV2WithTTL(33696000);
    EXPECT_EQ(first.identifier, "LEGACY-FIRST");
    // The expected date goes through the same text form as the stored one, so the rounding of
    // std::to_string to six decimals does not count as a difference. Adding 978307200 leads back
    // to seconds since 1970.
    EXPECT_NEAR(first.timestamp.secondsSince1970, std::stod(std::to_string(stamp)) + 978307200, 1e-6);
    EXPECT_EQ(second.identifier, "LEGACY-SECOND");
    EXPECT_NEAR(second.timestamp.secondsSince1970, std::stod(std::to_string(stamp - 10)) + 978307200, 1e-6);
    // No stored choice means the user left the identifier on.
    EXPECT_EQ(manager.PAIDV2UserEnabled(), userEnabled != "0");
}

// The shared preferences are created once in a process and the import happens then, so each case
// needs a process of its own. The child's output is printed if it fails.
TEST_F(UserPreferences, TheLegacyIdentifiersMoveToTheIdentifierManager) {
    for (const char* which : {"user-enabled", "user-disabled"}) {
        SCOPED_TRACE(which);
        std::string output;
        EXPECT_TRUE(adstest::runTestInFreshProcess("UserPreferencesMigrationChild.TheLegacyIdentifiersAreImportedOnce",
                                                   kMigrationCaseVariable, which, output))
            << output;
    }
}

TEST(PAIDManager, ANewManagerReadsOnlyWholeIdentifiersAndDropsTheObsoleteKeys) {
    const double now = platform::Clock::current().now();
    auto stored = platform::UserDefaults::suite("__gads__");
    stored->setObject("paid", Value("CCCCCCCC-0000-0000-0000-000000000003"));
    // A day old, well within the 29 days asked for below, so the stored identifier has to come
    // back with exactly this date.
    stored->setObject("paid_timestamp", Value::date(now - 86400));
    // A string without its date is no identifier.
    stored->setObject("paid_v2", Value("DDDDDDDD-0000-0000-0000-000000000004"));
    stored->removeObject("paid_v2_timestamp");
    for (const char* obsolete : {"paid_rdid", "paid_timestamp_rdid", "paid_salt"}) stored->setObject(obsolete, Value("x"));

    GADPAIDManager& manager = GADPAIDManager::sharedInstance();
    // The shared manager may long have been created by other tests, so it is told to read the
    // suite again, as a new one would.
    manager.reloadForTesting();
    // Taken before identifiers are asked for: making a new second identifier may write to the
    // suite, while the removal of the obsolete keys has to come from the reload alone.
    const Value::Dictionary left = suite();
    for (const char* obsolete : {"paid_rdid", "paid_timestamp_rdid", "paid_salt"}) {
        EXPECT_EQ(left.count(obsolete), 0u) << obsolete;
    }
    const GADPAIDIdentifier first = manager.PAIDV1WithTTL(2505600);
    EXPECT_EQ(first.identifier, "CCCCCCCC-0000-0000-0000-000000000003");
    EXPECT_EQ(first.timestamp, (Value::Date{now - 86400}));
    EXPECT_NE(manager.PAIDV2WithTTL(33696000).identifier, "DDDDDDDD-0000-0000-0000-000000000004");
}

constexpr const char* kStartCheckCaseVariable = "ADS_TESTS_DEFAULTS_START_CHECK_CASE";

// Runs only as the process that UserPreferences.OnlyAChangedConsentKeyDropsThePagesConfigurationAtStartWhenChecked
// starts: the page's configuration and the cached consent keys are on record before the preferences exist.
TEST(UserPreferencesStartCheckChild, TheConfigurationOnRecord) {
    const char* which = std::getenv(kStartCheckCaseVariable);
    if (!which) GTEST_SKIP() << "runs only as a fresh process";
    // "changed-unchecked": the key has changed, but the start check is switched off.
    const bool unchecked = std::string(which) == "changed-unchecked";
    const bool changed = std::string(which) == "changed";
    // The setting must be in place before the preferences are created, because the check belongs
    // to their start.
    if (unchecked) setSettings({{"defaults_on_app_start", Value(false)}});
    const auto& storage = GADSQLStorage::sharedInstance();
    storage->setString(R"({"gad_idless":false})", "pr_config");
    // Cached from an earlier run: a consent key that has changed since, or no copy at all.
    storage->setString(changed || unchecked ? R"({"IABTCF_TCString":"an older string"})" : "", "cached_defaults");

    const auto& preferences = GADUserPreferences::sharedInstance();
    // A change is handled one turn of the main loop later, and the preferences read after their own writes.
    platform::RunLoop::main().pump();
    if (changed) {
        // With the page's configuration gone, the built-in default takes over, and the identifiers
        // are no longer allowed.
        EXPECT_EQ(preferences->preferencesConfiguration(),
                  (Value::Dictionary{{"ad_storage", Value("denied")}, {"analytics_storage", Value("denied")},
                                     {"gad_idless", Value("1")}}));
        EXPECT_EQ(storage->stringForKey("pr_config"), "");
    } else {
        EXPECT_EQ(preferences->preferencesConfiguration(), (Value::Dictionary{{"gad_idless", Value(false)}}));
        EXPECT_EQ(storage->stringForKey("pr_config"), R"({"gad_idless":false})");
    }
}

// Each case runs in a fresh process, because the start check cannot be repeated once the shared
// preferences exist. "never-cached" covers the first start, where there is nothing to compare with
// and the page's configuration must survive.
TEST_F(UserPreferences, OnlyAChangedConsentKeyDropsThePagesConfigurationAtStartWhenChecked) {
    for (const char* which : {"changed", "never-cached", "changed-unchecked"}) {
        SCOPED_TRACE(which);
        std::string output;
        EXPECT_TRUE(adstest::runTestInFreshProcess("UserPreferencesStartCheckChild.TheConfigurationOnRecord",
                                                   kStartCheckCaseVariable, which, output))
            << output;
    }
}
