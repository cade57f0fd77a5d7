// The bidding registry: adapter names and credentials per ad unit and format from the
// configuration cache, rebuilt on every configuration update.

#include <gtest/gtest.h>

#include <mutex>

#include "AdsTestEnvironment.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ErrorReports.h"
#include "MediationTestConfiguration.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/mediation/registry/GADRTBAdapterManager.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"

using platform::Value;

namespace {


// Flushes first, so that an update still under way is in place before the lookup. "(none)" stands
// for no value and keeps it apart from an empty list: an ad unit without entries gives the empty
// list, switched-off bidding gives no value.
std::vector<std::string> names(GADRTBAdapterManager& manager, const char* adUnit, std::vector<std::string> formats) {
    manager.flush();
    return manager.registeredAdapterNamesForAdUnitID(std::string(adUnit), formats).value_or(std::vector<std::string>{"(none)"});
}

// Each credential as "format:settings JSON", in order; "(none)" for no configuration.
std::vector<std::string> credentials(GADRTBAdapterManager& manager, const char* className, const char* adUnit,
                                     std::vector<std::string> formats) {
    // Flushed for the same reason as in names().
    manager.flush();
    auto configuration = manager.credentialsForAdapterClass(className, adUnit, formats);
    if (!configuration) return {"(none)"};
    std::vector<std::string> texts;
    for (const auto& c : configuration->credentials()) {
        // Settings {"app": "a1"} for format 0 read as 0:{"app":"a1"}.
        texts.push_back(std::to_string(c->format()) + ":" + Value(c->settings()).toJSON());
    }
    return texts;
}

// Covers valid and broken input together: a number among the adapter names, a network with empty
// data, an entry that is a string, an entry without a format and a signal adapter that is a
// string. NetworkBAdapter appears both under an ad unit and among the signal adapters, so its
// credentials can come from two places. Several tests below count on these exact entries.
constexpr const char* kTwoNetworks = R"({
  "ad_unit_id_settings": [
    {"ad_unit_id": "/1/radio/banner", "format": "banner", "mediation_config": {"ad_networks": [
      {"rtb_adapters": ["NetworkAAdapter", 7], "data": {"app": "a1"}},
      {"rtb_adapters": ["NetworkBAdapter"], "data": {"app": "b1"}},
      {"rtb_adapters": ["NetworkCAdapter"], "data": {}}
    ]}},
    "not an entry",
    {"ad_unit_id": "/1/radio/full", "mediation_config": {"ad_networks": [
      {"rtb_adapters": ["NetworkAAdapter"], "data": {"app": "a2"}}
    ]}},
    {"ad_unit_id": "/1/radio/full", "format": "interstitial", "mediation_config": {"ad_networks": [
      {"rtb_adapters": ["NetworkAAdapter"], "data": {"app": "a3"}}
    ]}}
  ],
  "signal_adapters": [
    {"adapter_class_name": "NetworkGlobalAdapter", "data": {"key": "g"}, "collect_signals": true, "render": false},
    {"adapter_class_name": "NetworkBAdapter", "data": {"key": "gb"}},
    "not a bundle"
  ]
})";

}  // namespace

TEST(RTBAdapterManager, NamesAndCredentialsPerAdUnitAndFormat) {
    // Has to exist before the configuration is published, as the reports checked at the end arise
    // while it is read.
    adstest::ErrorReports events;
    // Made before the configuration is published, so the manager has to pick it up from the
    // update.
    auto manager = GADRTBAdapterManager::makeForTesting();
    mediationtest::publishConfiguration(kTwoNetworks);

    // The number 7 is skipped, and NetworkCAdapter is missing because its data is empty.
    EXPECT_EQ(names(*manager, "/1/radio/banner", {"banner"}), (std::vector<std::string>{"NetworkAAdapter", "NetworkBAdapter"}));
    // A known ad unit without an entry for the format gives an empty list, the same as an unknown
    // ad unit two lines below.
    EXPECT_EQ(names(*manager, "/1/radio/banner", {"interstitial"}), std::vector<std::string>{});
    // Only the interstitial entry counts. The one without a format adds nothing, so the name
    // appears once.
    EXPECT_EQ(names(*manager, "/1/radio/full", {"banner", "interstitial"}), std::vector<std::string>{"NetworkAAdapter"});
    // Signal adapters are not listed as names, although NetworkGlobalAdapter does have credentials
    // for this ad unit in the table below.
    EXPECT_EQ(names(*manager, "/1/other", {"banner"}), std::vector<std::string>{});

    struct Case {
        const char* className;
        const char* adUnit;
        std::vector<std::string> formats;
        std::vector<std::string> expected;
    };
    // Credentials of the ad unit come first, then those of the signal adapter, which count for any
    // ad unit and take the number of each requested format: NetworkBAdapter gets b1 and gb for
    // banner, but only gb, as format 1, for interstitial. An empty list means that the class is
    // registered for the ad unit but not for the format, as with NetworkAAdapter and native.
    // "(none)" means that it is not registered there at all.
    const Case cases[] = {
        {"NetworkAAdapter", "/1/radio/banner", {"banner"}, {R"(0:{"app":"a1"})"}},
        {"NetworkBAdapter", "/1/radio/banner", {"banner"}, {R"(0:{"app":"b1"})", R"(0:{"key":"gb"})"}},
        {"NetworkBAdapter", "/1/radio/banner", {"interstitial"}, {R"(1:{"key":"gb"})"}},
        {"NetworkCAdapter", "/1/radio/banner", {"banner"}, {"(none)"}},
        {"NetworkGlobalAdapter", "/1/other", {"rewarded", "native"}, {R"(2:{"key":"g"})", R"(3:{"key":"g"})"}},
        {"NetworkAAdapter", "/1/radio/banner", {"native"}, {}},
        {"NetworkAAdapter", "/1/radio/full", {"interstitial", "banner"}, {R"(1:{"app":"a3"})"}},
        {"NetworkAAdapter", "/1/other", {"banner"}, {"(none)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + c.adUnit);
        EXPECT_EQ(credentials(*manager, c.className, c.adUnit, c.formats), c.expected);
    }

    auto bundles = manager->registeredSignalAdapterBundles();
    ASSERT_TRUE(bundles);
    // The bundles are handed out as they were configured, so the string "not a bundle" is counted
    // too.
    EXPECT_EQ(bundles->size(), 3u);

    const std::vector<std::string> expectedEvents{
        "RTB adapter settings contains invalid object. Object: 7",
        "Ad unit ID settings contains invalid object. Object: not an entry",
    };
    auto messages = events.messages();
    // Searched for one by one, which leaves the order of the messages and any further ones open.
    for (const std::string& expected : expectedEvents) {
        EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end()) << expected;
    }
    // Compared by prefix, because the message goes on after this sentence.
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [](const std::string& m) { return m.rfind("Found RTB adapter settings with no format.", 0) == 0; }),
              messages.end());
}

TEST(RTBAdapterManager, AnAdUnitWithoutEntriesTakesThoseOfItsNearestAncestor) {
    auto manager = GADRTBAdapterManager::makeForTesting();
    std::string configuration = kTwoNetworks;
    // Inserted right behind the first brace, which makes the patterns the first key; the trailing
    // comma joins them to the rest. For banner, any ad unit starting with /1/kids/ is thereby tied
    // to /1/radio/banner.
    configuration.insert(configuration.find('{') + 1, R"(
  "ad_unit_patterns": {"banner": [{"effective_ad_unit_id": "/1/radio/banner", "including": ["^/1/kids/"]}]},)");
    mediationtest::publishConfiguration(configuration);

    EXPECT_EQ(names(*manager, "/1/kids/a", {"banner"}), (std::vector<std::string>{"NetworkAAdapter", "NetworkBAdapter"}));
    // Nothing to inherit: the pattern is listed for banner, and the ad unit it leads to has only a
    // banner entry.
    EXPECT_EQ(names(*manager, "/1/kids/a", {"interstitial"}), std::vector<std::string>{});
    EXPECT_EQ(credentials(*manager, "NetworkAAdapter", "/1/kids/a", {"banner"}), std::vector<std::string>{R"(0:{"app":"a1"})"});
    // An ancestor without credentials for the class still makes a configuration, with none.
    EXPECT_EQ(credentials(*manager, "NetworkCAdapter", "/1/kids/a", {"banner"}), std::vector<std::string>{});
    // This ad unit matches no pattern and so has no ancestor, which is why the answer is no
    // configuration and not an empty one.
    EXPECT_EQ(credentials(*manager, "NetworkCAdapter", "/1/nobody", {"banner"}), std::vector<std::string>{"(none)"});
}

// Publishing three times shows that an update replaces the registry and does not add to it: a1 and
// b1 are gone, b2 is there once, and the signal credential gb went with its list.
TEST(RTBAdapterManager, CredentialsAfterRefreshesAreThoseOfTheLastConfiguration) {
    auto manager = GADRTBAdapterManager::makeForTesting();
    mediationtest::publishConfiguration(kTwoNetworks);
    mediationtest::publishConfiguration(kTwoNetworks);
    mediationtest::publishConfiguration(R"({"ad_unit_id_settings": [
        {"ad_unit_id": "/1/radio/banner", "format": "banner", "mediation_config": {"ad_networks": [
          {"rtb_adapters": ["NetworkBAdapter"], "data": {"app": "b2"}}
        ]}}], "signal_adapters": []})");

    EXPECT_EQ(names(*manager, "/1/radio/banner", {"banner"}), std::vector<std::string>{"NetworkBAdapter"});
    EXPECT_EQ(credentials(*manager, "NetworkBAdapter", "/1/radio/banner", {"banner"}),
              std::vector<std::string>{R"(0:{"app":"b2"})"});
    // The removed network has an entry for the ad unit no more.
    EXPECT_EQ(credentials(*manager, "NetworkAAdapter", "/1/radio/banner", {"banner"}), std::vector<std::string>{"(none)"});
    // An empty list that was configured stays an empty list; no value at all is the answer when
    // global mediation is off, as the next test shows.
    EXPECT_EQ(manager->registeredSignalAdapterBundles(), Value::Array{});
}

TEST(RTBAdapterManager, SettingsSwitchOffNamesAndUnknownClasses) {
    auto manager = GADRTBAdapterManager::makeForTesting();
    mediationtest::publishConfiguration(kTwoNetworks);
    // Finishes the build under the default settings before they are changed, so the next checks
    // see what the switch does to a registry that is already filled.
    manager->flush();

    GADSettings::sharedInstance()->addEntriesFromDictionary({{"gads:rtb_mediation_enabled", Value("false")}});
    // The settings are flushed after each change so that the new value is in force before the
    // manager reads it.
    GADSettings::sharedInstance()->flush();
    EXPECT_FALSE(manager->registeredAdapterNamesForAdUnitID(std::string("/1/radio/banner"), {"banner"}));
    // The switch silences the names only; credentials already registered can still be read.
    EXPECT_EQ(credentials(*manager, "NetworkAAdapter", "/1/radio/banner", {"banner"}),
              std::vector<std::string>{R"(0:{"app":"a1"})"});

    // Without global mediation the signal adapters are neither kept nor credentials.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"gads:rtb_mediation_enabled", Value("true")}, {"gads:esp_mediation_enabled", Value("false")}});
    GADSettings::sharedInstance()->flush();
    // Published again so that the registry is rebuilt under the changed setting.
    mediationtest::publishConfiguration(kTwoNetworks);
    manager->flush();
    EXPECT_EQ(manager->registeredSignalAdapterBundles(), std::nullopt);
    EXPECT_EQ(credentials(*manager, "NetworkGlobalAdapter", "/1/other", {"rewarded"}), std::vector<std::string>{"(none)"});
    // Only b1 is left. With global mediation on, the signal credential gb would follow it.
    EXPECT_EQ(credentials(*manager, "NetworkBAdapter", "/1/radio/banner", {"banner"}),
              std::vector<std::string>{R"(0:{"app":"b1"})"});

    // Classes the application does not have are left out when their failures are not reported.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"gads:esp_mediation_enabled", Value("true")}, {"enable_adapter_fails_to_instantiate_errors", Value("false")}});
    GADSettings::sharedInstance()->flush();
    mediationtest::publishConfiguration(kTwoNetworks);
    // The network names in the configuration belong to no class of the test program. The earlier
    // tests see them because failures are reported by default, and then unknown names are kept.
    EXPECT_EQ(names(*manager, "/1/radio/banner", {"banner"}), std::vector<std::string>{});
    // The settings are one shared object, so values left behind would change the outcome of tests
    // that run later.
    GADSettings::sharedInstance()->resetToDefaults();
    GADSettings::sharedInstance()->flush();
}

TEST(RTBAdapterManager, RebuildsWhenTheConfigurationIsUpdatedAndWhenItsCacheRunsOut) {
    // Starts from an empty configuration, so any name seen later must come from a rebuild.
    mediationtest::publishConfiguration(R"({"ad_unit_id_settings": []})");
    auto manager = GADRTBAdapterManager::makeForTesting();
    // Writes to the cache without telling anyone, which separates a changed cache from the
    // notification about it.
    auto store = [](const char* json) {
        // The dictionary is copied within this statement, before the parsed temporary it comes
        // from is destroyed.
        platform::Value::Dictionary settings = *Value::fromJSON(json)->asDictionary();
        settings[kGADCLDCacheCreationKey] = Value(GADCLDCacheCurrentTime());
        settings[kGADCLDCacheTTLKey] = Value(-1);
        GADCLDCacheStoreSettings(settings);
    };
    store(kTwoNetworks);
    // The manager answers from what it last built and does not look into the cache on each
    // question.
    EXPECT_EQ(names(*manager, "/1/radio/banner", {"banner"}), std::vector<std::string>{}) << "nothing said yet";

    // The expiry notification makes the manager read the cache again, and it finds what was stored
    // above.
    GADNotificationCenter::sharedInstance()->postNotificationName("com.zivire.cld-cache.expire.did",
                                                                  GADApplication::sharedInstance());
    EXPECT_EQ(names(*manager, "/1/radio/banner", {"banner"}), (std::vector<std::string>{"NetworkAAdapter", "NetworkBAdapter"}));

    store(R"({"ad_unit_id_settings": [
        {"ad_unit_id": "/1/radio/banner", "format": "banner", "mediation_config": {"ad_networks": [
          {"rtb_adapters": ["NetworkBAdapter"], "data": {"app": "b2"}}]}}]})");
    // The update notification has the same effect. NetworkAAdapter disappears, so the old entries
    // were replaced.
    GADNotificationCenter::sharedInstance()->postNotificationName("com.zivire.cld.update.did", GADApplication::sharedInstance());
    EXPECT_EQ(names(*manager, "/1/radio/banner", {"banner"}), std::vector<std::string>{"NetworkBAdapter"});
}
