// The whole dictionary of a banner request, from the SDK's global sources and the banner's own,
// on a device stand-in with fixed values: every key with its value.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "AdsTestEnvironment.h"
#include "BannerSignalStandIn.h"
#include "SignalSourcesForTesting.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/core/network/GADNetworkPath.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADDevice.h"
#include "ads/request/signals/GADRequestStatisticsSignals.h"
#include "ads/request/signals/GADSignals.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/net/NetworkPathMonitor.h"
#include "platform/net/NetworkReachability.h"
#include "platform/system/DeviceSignals.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using platform::Value;

// Both forms are used with regex_match, which must cover the whole value. A UUID with lower-case
// letters or anything before or after it fails, and kDigits refuses an empty string because it
// needs at least one digit.
const std::regex kUUID("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
const std::regex kDigits("[0-9]+");

// Installs the path through a static call, so it holds for the whole process and not for one
// object. It stays until another path is set or TearDown passes nullopt.
void setPath(platform::NetworkPathStatus status, std::vector<platform::NetworkInterface> interfaces) {
    platform::NetworkPath path;
    path.status = status;
    path.availableInterfaces = std::move(interfaces);
    platform::NetworkPathMonitor::setTestPath(path);
}

// Reads a source directly, without a request or its completion. The dictionary starts empty on
// each call, so a key the object does not give has count 0, which the waits below rely on while
// they poll.
Value::Dictionary entriesOf(const auto& object) {
    Value::Dictionary entries;
    object->addSignalEntriesToMutableDictionary(entries);
    return entries;
}

// Checks the form of a value drawn at random and takes it out of the dictionary.
void takeMatching(Value::Dictionary& dictionary, const std::string& key, const std::regex& form) {
    // A failed ASSERT leaves only this helper and not the calling test. The check also keeps at()
    // below from being called for a key that is not there.
    ASSERT_EQ(dictionary.count(key), 1u) << key;
    const auto text = dictionary.at(key).asString();
    ASSERT_TRUE(text) << key;
    // EXPECT lets the erase below run even when the form is wrong. The key is then reported once,
    // here, and not a second time as unexpected by the test that compares all keys.
    EXPECT_TRUE(std::regex_match(*text, form)) << key << ": " << *text;
    dictionary.erase(key);
}

// Collects a banner's dictionary through the shared GADSignals and brings it into a form that can
// be compared by exact value. SetUp fixes the network path, collectBanner runs one request to its
// end, and collectBannerOnceWarm runs two, then checks and removes the random values and decodes
// the gesture token. Settings, request configuration and network path belong to the process, so
// TearDown has to put back whatever a test or SetUp changed.
class BannerSignalFullSnapshot : public adstest::BannerSignalStandIn {
protected:
    void SetUp() override {
        BannerSignalStandIn::SetUp();
        // The base set-up comes first, then the path. One satisfied Wi-Fi interface is what gives
        // net_path_status 1 and net_path_types [1] in the expected values.
        setPath(platform::NetworkPathStatus::Satisfied, {{"wlan0", platform::NetworkInterfaceType::Wifi}});
        // The shared path object takes up the new path some time after it is set, so a request
        // made at once could still carry the old one. While the key is missing, operator[] yields
        // an empty Value, which differs from [1], and the polling goes on.
        EXPECT_TRUE(adstest::waitUntil([] {
            return entriesOf(GADNetworkPath::sharedInstance())["net_path_types"] == Value::array({Value(1)});
        }));
    }
    void TearDown() override {
        // These setters act on the shared configuration. Left as the second test sets them, they
        // would add keys to later requests and turn the ppt_p13n of 0 that the defaults test
        // expects into 2.
        const auto& configuration = GADRequestConfiguration::sharedInstance();
        configuration->setTagForUnderAgeOfConsent(std::nullopt);
        configuration->setTagForChildDirectedTreatment(std::nullopt);
        configuration->setPublisherPrivacyPersonalizationState(0);
        configuration->setMaxAdContentRating(std::nullopt);
        platform::NetworkPathMonitor::setTestPath(std::nullopt);
        GADSettings::sharedInstance()->resetToDefaults();
        BannerSignalStandIn::TearDown();
    }

    // What a banner view attaches to its targeting, in its order, on the SDK's global sources.
    using Sources = std::map<std::string, std::shared_ptr<GADSignalSource>>;

    // Runs one request from start to finish: it puts a 320x50 view in a window, attaches the
    // banner's sources to a targeting, and waits for the completion. The caller's request is
    // changed on the way, since its ad types and scene are set here. Sources passed in "replaced"
    // are keyed like the SDK's own, for example "d" or "n".
    Value::Dictionary collectBanner(const std::shared_ptr<GADRequest>& request, const Sources& replaced = {}) {
        auto scene = makeScene();
        auto window = makeWindow(scene);
        auto bannerView = std::make_shared<platform::UIView>(platform::CGRect{{0, 0}, {320, 50}});
        // The place in the window decides view_hierarchy: going up from the banner, the parents
        // are the root UIView and then the UIWindow, and the activity is the UIViewController.
        window->rootViewController()->view()->addSubview(bannerView);
        request->setAdTypes(GADRequest::Strings{"banner"});
        request->setScene(scene);
        auto targeting = GADTargeting::make(request, std::string("zv-app-pub-1/banner"));
        adstest::attachBannerSources(targeting, bannerView, scene);
        // Statistics of this test's own, so that earlier requests of the process do not count.
        targeting->setSignalSource("rs", GADRequestStatisticsSignals::make(GADSQLStorage::make(std::nullopt)));
        // Set last, so that a caller's source wins over one attached above under the same key.
        for (const auto& [key, source] : replaced) targeting->setSignalSource(key, source);
        adstest::CollectedDictionary collected;
        GADSignals::sharedInstance()->createSignalDictionaryWithTargeting(targeting, collected.completion());
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so
        // cannot be used in a function that returns a dictionary.
        EXPECT_TRUE(adstest::waitUntil([&] { return collected.done(); }));
        return collected.dictionary();
    }

    // A device source of the test's own: the process's one keeps what earlier tests made it read.
    // It asks the distributor on its first collection and answers it from then on.
    Value::Dictionary collectBannerOnceWarm(const std::shared_ptr<GADRequest>& request, Sources replaced = {}) {
        // One device object has to serve both passes: the first makes it ask the distributor, and
        // the second finds the answer in it. A new object for each pass would leave app_distrib
        // out of the result.
        auto device = GADDevice::make();
        // The map is taken by value so that this entry can be added beside the caller's. A "d"
        // given by the caller would be overwritten.
        replaced["d"] = device;
        // The warming pass uses a bare request of its own and its dictionary is dropped, so the
        // caller's request is collected just once.
        collectBanner(GADRequest::request(), replaced);
        // The answer comes after the collection has ended, so the second pass must not start
        // before the key shows up in the device's entries.
        EXPECT_TRUE(adstest::waitUntil([&] { return entriesOf(device).count("app_distrib") == 1; }));
        Value::Dictionary dictionary = collectBanner(request, replaced);
        // Drawn at random per request, per session, per install: their form only.
        takeMatching(dictionary, "request_id", kDigits);
        // Once taken out, these keys must not stand in the expected dictionary, or they would be
        // reported as missing.
        takeMatching(dictionary, "pauid", kUUID);
        takeMatching(dictionary, "pauid_v2", kUUID);
        if (dictionary.count("pii")) {
            // This is a copy, so removing vid from it does not touch the collected value until the
            // copy is written back. What remains is rdid, is_lat and idtype, which can be compared
            // exactly.
            Value::Dictionary pii = *dictionary.at("pii").asDictionary();
            takeMatching(pii, "vid", kUUID);
            dictionary["pii"] = Value(pii);
        }
        if (dictionary.count("quality_signals")) {
            // The session identifier lies two levels down, so both levels are copied and then
            // written back from the inside out: app into quality, then quality into the
            // dictionary.
            Value::Dictionary quality = *dictionary.at("quality_signals").asDictionary();
            Value::Dictionary app = *quality.at("app").asDictionary();
            // Exactly twenty digits, where request_id may have any number of them from one up.
            takeMatching(app, "session_id", std::regex("[0-9]{20}"));
            quality["app"] = Value(app);
            dictionary["quality_signals"] = Value(quality);
        }
        // The gesture entry is the touch module's token: its decoded content is fixed.
        if (dictionary.count("tsig")) {
            // The token is swapped for its decoded dictionary so that the expected tsig can be
            // written as plain fields. If decoding fails, the raw string stays in place and the
            // comparison of tsig fails as well.
            const auto gesture = GADTouchSignals::decodeToken(*dictionary.at("tsig").asString());
            EXPECT_TRUE(gesture.has_value());
            if (gesture) dictionary["tsig"] = Value(*gesture);
        }
        return dictionary;
    }

    // The host's own plist values with four entries set by the test environment laid over them.
    // Assignment through operator[] makes these four win if the host has the same keys.
    static Value infoPlist() {
        Value::Dictionary plist = adstest::hostValues();
        plist["CFBundleIdentifier"] = Value("com.sonvale.ads-tests");
        plist["CFBundleShortVersionString"] = Value("5");
        plist["CFBundleVersion"] = Value("1.2.3.4");
        plist["GADApplicationIdentifier"] = Value("zv-app-pub-0000000000000000~0000000000");
        return Value(plist);
    }
};

// 1.8e9 s after 1970, the virtual clock's start, in seconds since 2001-01-01.
constexpr int64_t kVirtualStartSince2001 = 821692800;

// The expected result of a bare request after collectBannerOnceWarm has done its clean-up. For
// that reason request_id, pauid, pauid_v2, pii's vid and the session_id are not listed, and
// ios_info_plist is left for the test to add. Both pauid times are 1,800,000,000 minus the
// 978,307,200 seconds from 1970 to 2001, which is 821,692,800.
Value::Dictionary defaultBannerDictionary() {
    Value::Dictionary adapters;
    // Each adapter name maps to an empty dictionary. The value is compared as a whole, so an
    // adapter added to or dropped from the collected data has to be added or dropped here too.
    for (const char* name : {"GADMediationAdapterAlcove", "GADMediationAdapterAmberly", "GADMediationAdapterCobalt",
                             "GADMediationAdapterFennic", "GADMediationAdapterFiora", "GADMediationAdapterIbex",
                             "GADMediationAdapterInlet", "GADMediationAdapterIronwood", "GADMediationAdapterLumen",
                             "GADMediationAdapterMarlo", "GADMediationAdapterMistral", "GADMediationAdapterMyrtle",
                             "GADMediationAdapterNimbus", "GADMediationAdapterUmbra", "GADMediationAdapterVantage"}) {
        adapters[name] = Value::dictionary();
    }
    // The device values are shared with BannerSignalSnapshot, so a change to them shows in both
    // tests.
    Value::Dictionary values = adstest::standInDeviceValues();
    values.insert({
        // "t"
        {"is_nonagon", Value(true)},
        {"ad_types", Value::array({Value("banner")})},
        {"js", Value("vira-sdk-i-v12.1.0")},
        {"ppt_p13n", Value(0)},
        {"extras", Value::dictionary()},
        {"extra_caps", Value("omidEnabled")},
        {"omid_v", Value("1.5.2-zivire_20241009")},
        {"slotname", Value("zv-app-pub-1/banner")},
        {"fwd_cld", Value::array()},
        {"ad_unit_quality_signals", Value::dictionary()},
        // "up"
        {"eco", Value::dictionary({{"ad_storage", Value("denied")},
                                   {"analytics_storage", Value("denied")},
                                   {"gad_idless", Value("1")}})},
        {"auth_status", Value(0)},
        {"pii", Value::dictionary({{"rdid", Value("00000000-0000-0000-0000-000000000000")},
                                   {"is_lat", Value("1")},
                                   {"idtype", Value("idfa")}})},
        {"client_purpose_one", Value(false)},
        {"pauid_tm", Value(kVirtualStartSince2001)},
        {"pauid_tm_v2", Value(kVirtualStartSince2001)},
        {"pauid_user_enabled", Value(true)},
        // "fwd", "np", "adp"
        {"fwd_info", Value::dictionary()},
        {"net_path_status", Value(1)},
        {"net_path_types", Value::array({Value(1)})},
        {"last_net_path_types", Value::array({Value(1)})},
        {"installed_adapter_data", Value(adapters)},
        {"adapters_raising_exceptions", Value::array()},
        // "interface_style", "analytics", "multi_scene", "c_form", "loop", "time"
        {"interface_style", Value(2)},
        {"zbs_aeid", Value("event-42")},
        {"zbs_aiid", Value("instance-7")},
        {"zmp_app_id", Value("1:analytics-app")},
        {"multi_scene", Value(false)},
        {"consent_form_action_identifier", Value(0)},
        {"sessions_without_flags", Value(1)},
        {"crashes_without_flags", Value(0)},
        {"did_reset", Value(false)},
        {"start_signals_timestamp", Value(1000.0)},
        // the banner's own: "rs", "gesture", "scene_size", "safe_area", "display_area", "ak", "as"
        {"quality_signals", Value::dictionary({{"app", Value::dictionary({{"seq_num", Value(1)},
                                                                         {"preqs", Value(0)},
                                                                         {"preqs_in_session", Value(0)},
                                                                         {"time_in_session", Value(0)},
                                                                         {"tclick", Value::array()}})}})},
        {"tsig", Value::dictionary({{"f", Value::dictionary({{"key_1", Value(false)}})},
                                    {"tb", Value(0)},
                                    {"tc", Value(0)},
                                    {"te", Value(0)},
                                    {"tm", Value(0)},
                                    {"up", Value::array()},
                                    {"v", Value("vira-sdk-i-v12.1.0")}})},
        {"ad_bounds", Value::dictionary({{"x", Value(0.0)}, {"y", Value(0.0)}, {"width", Value(320.0)}, {"height", Value(50.0)}})},
        {"view_hierarchy",
         Value::dictionary({{"creator_class", Value("UIView")},
                            {"parents", Value::array({Value::dictionary({{"type", Value("UIView")},
                                                                         {"index_of_child", Value(0)},
                                                                         {"is_hidden", Value(false)},
                                                                         {"clips_to_bounds", Value(false)}}),
                                                      Value::dictionary({{"type", Value("UIWindow")},
                                                                         {"index_of_child", Value(0)},
                                                                         {"is_hidden", Value(false)},
                                                                         {"clips_to_bounds", Value(false)}})})},
                            {"activity", Value("UIViewController")}})},
        {"rq_sz", Value::dictionary({{"width", Value(320)}, {"height", Value(50)}, {"flags", Value(0)}})},
    });
    return values;
}

// With the defaults: battery statistics off, no network object yet, a bare request.
TEST_F(BannerSignalFullSnapshot, DefaultsGiveExactlyTheseKeysAndValues) {
    // The two loops together demand equal dictionaries: the first finds missing keys and wrong
    // values, the second finds extra keys. Comparing key by key names each difference, where one
    // comparison of the whole would print everything.
    Value::Dictionary expected = defaultBannerDictionary();
    expected["ios_info_plist"] = infoPlist();
    const Value::Dictionary dictionary = collectBannerOnceWarm(GADRequest::request());
    for (const auto& [key, value] : expected) {
        // The count is tested first because at() needs the key to exist. ADD_FAILURE does not end
        // the test, so one run lists all the keys that are missing.
        if (!dictionary.count(key)) {
            ADD_FAILURE() << "missing " << key;
        } else {
            EXPECT_EQ(dictionary.at(key), value) << key << ": " << dictionary.at(key).description();
        }
    }
    for (const auto& [key, value] : dictionary) EXPECT_EQ(expected.count(key), 1u) << "unexpected " << key;
}

// The conditional keys switched on: battery statistics, the started network object, a request
// with every field a publisher can set, and the application's request configuration.
TEST_F(BannerSignalFullSnapshot, ConditionalKeysOnceTheirConditionsHold) {
    // The first setting lets blev and bstate into the request, the second the service_radio
    // entries. They have to be in place before anything is collected, and resetToDefaults in
    // TearDown takes them back.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"enable_bty_stats", Value(true)}, {"enable_service_signals", Value(true)}});
    // Changing overrides_ alone is not enough; the call below hands the values to DeviceSignals.
    // This comes before the network object is started, so that LTE is there for it to read.
    overrides_.radioAccessTechnology = std::optional<std::string>("CTRadioAccessTechnologyLTE");
    overrides_.serviceRadioAccessTechnologies =
        std::map<std::string, std::string>{{"0000000100000001", "CTRadioAccessTechnologyLTE"}};
    platform::DeviceSignals::setOverridesForTesting(overrides_);
    // A network object of the test's own, started as the SDK's start does, so that the last
    // known values it keeps do not reach the process's other requests.
    auto network = GADNetwork::make();
    // The radio values reach the object through this call and the network type through the flags
    // below. The reachable flag alone, with no cellular flag, gives "wi".
    network->enableRadioAccessTechnologyChecking();
    // Reachability reports changes only; this is the one it reports on joining a network.
    network->setNetworkTypeFromFlags(platform::kNetworkReachabilityFlagsReachable);
    // Both readings must have arrived before the request is made, since each is polled for and
    // neither is sure to be there at once. ASSERT ends the test here because the later checks on
    // net and service_radio would have nothing to work on.
    ASSERT_TRUE(adstest::waitUntil([&] {
        auto entries = entriesOf(network);
        return entries["net"] == Value("wi") && entries.count("service_radio") == 1;
    }));
    auto request = GADRequest::request();
    request->setKeywords(GADRequest::Strings{"jazz", "radio"});
    request->setContentURL(std::string(" https://example.com/show \n"));
    request->setNeighboringContentURLStrings(GADRequest::Strings{"https://example.com/a"});
    request->setRequestAgent(std::string("agent/1"));
    request->setRequestOrigin(std::string("origin-x"));
    // Custom targeting and category exclusions end up in one entry: custom_targeting holds genre
    // "jazz" and, under excl_cat, the list with "pets".
    request->setCustomTargeting(std::map<std::string, std::string>{{"genre", "jazz"}});
    request->setCategoryExclusions(GADRequest::Strings{"pets"});
    request->setPublisherProvidedID(std::string(" ppid-9 "));
    const auto& configuration = GADRequestConfiguration::sharedInstance();
    // The two tags are set alike but sent differently: under age of consent as the string "1",
    // child directed treatment as the boolean true.
    configuration->setTagForUnderAgeOfConsent(true);
    configuration->setTagForChildDirectedTreatment(true);
    configuration->setPublisherPrivacyPersonalizationState(2);
    configuration->setMaxAdContentRating("T");
    // The "n" source runs its block at collection time and wraps the entries found then in a
    // static signal. The lambda holds its own shared pointer, so the network object lives as long
    // as the source does.
    const Value::Dictionary dictionary = collectBannerOnceWarm(request, {{"n", GADBlockSignalSource::make(
        platform::DispatchQueue::global(platform::QoS::Default), [network] { return GADStaticSignal::make(entriesOf(network)); })}});

    // Only the entries that depend on the conditions set above. The "_last" entries equal the
    // current ones here, as with net and net_last, both "wi".
    const Value::Dictionary expected{
        {"kw", Value::array({Value("jazz"), Value("radio")})},
        {"url", Value("https://example.com/show")},
        {"neighboring_content_urls", Value::array({Value("https://example.com/a")})},
        {"request_agent", Value("agent/1")},
        {"request_origin", Value("origin-x")},
        {"custom_targeting", Value::dictionary({{"genre", Value("jazz")}, {"excl_cat", Value::array({Value("pets")})}})},
        {"ppid", Value("ppid-9")},
        {"max_ad_content_rating", Value("T")},
        {"tag_for_under_age_of_consent", Value("1")},
        {"tag_for_child_directed_treatment", Value(true)},
        {"ppt_p13n", Value(2)},
        {"blev", Value(0.75f)},
        {"bstate", Value(2)},
        {"net", Value("wi")},
        {"net_last", Value("wi")},
        {"ios_radio", Value("CTRadioAccessTechnologyLTE")},
        {"ios_radio_last", Value("CTRadioAccessTechnologyLTE")},
        {"service_radio", Value::dictionary({{"0000000100000001", Value("CTRadioAccessTechnologyLTE")}})},
        {"service_radio_last", Value::dictionary({{"0000000100000001", Value("CTRadioAccessTechnologyLTE")}})},
    };
    // This goes one way only: keys outside the expected set are not reported, as the defaults test
    // covers the complete set.
    for (const auto& [key, value] : expected) {
        if (!dictionary.count(key)) {
            ADD_FAILURE() << "missing " << key;
        } else {
            EXPECT_EQ(dictionary.at(key), value) << key << ": " << dictionary.at(key).description();
        }
    }
}

}  // namespace
