// The banner request's signal dictionary from a device stand-in with fixed values: every key
// that the device, audio, orientation, state, statistics, gesture and per-request sources give,
// with its exact value.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AdsTestEnvironment.h"
#include "BannerSignalStandIn.h"
#include "SignalSourcesForTesting.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "ads/request/signals/GADDevice.h"
#include "ads/request/signals/GADDeviceAudioSignals.h"
#include "ads/request/signals/GADDeviceOrientationSignals.h"
#include "ads/request/signals/GADDeviceStateSignalSources.h"
#include "ads/request/signals/GADRegistrySignalSources.h"
#include "ads/request/signals/GADRequestStatisticsSignals.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/system/AppDistributor.h"
#include "platform/system/DeviceSignals.h"

namespace {

using platform::Value;

// Checks exact device, state and per-request values on a GADSignals object built for the test, not
// on the shared one. SetUp writes the files that the bundle-based entries come from and switches
// on the settings for battery and payment entries. The test then warms its device source, collects
// one dictionary, and compares fixed values exactly and random ones by form. Files and settings
// outlive a test, so TearDown has to remove and reset them.
class BannerSignalSnapshot : public adstest::BannerSignalStandIn {
protected:
    void SetUp() override {
        BannerSignalStandIn::SetUp();
        bundle_ = platform::Bundle::main()->bundlePath();
        // Creating the directory comes first, because an ofstream does not create missing
        // directories and would fail to open the file.
        std::filesystem::create_directories(bundle_ / "en.lproj");
        // Each ofstream is a temporary that closes at the end of its statement, so the text is on
        // disk before anything reads it. This file yields local_ios_info_plist, and the one beside
        // the bundle yields ios_metadata.
        std::ofstream(bundle_ / "en.lproj" / "InfoPlist.strings.json") << R"({"CFBundleDisplayName":"Sonvale Tests"})";
        std::ofstream(bundle_.parent_path() / "iTunesMetadata.plist") << R"({"itemId":1234567890,"genre":"Music"})";
        // Both are off by default; without them blev, bstate and cap_noiap would be missing from
        // the dictionary.
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"enable_bty_stats", Value(true)}, {"gads:store:cmp", Value(true)}});
    }
    void TearDown() override {
        // The directory still holds the strings file, so remove_all is needed here, while plain
        // remove is enough for the single file below. Files left behind could add keys that
        // BannerSignalFullSnapshot reports as unexpected.
        std::filesystem::remove_all(bundle_ / "en.lproj");
        std::filesystem::remove(bundle_.parent_path() / "iTunesMetadata.plist");
        GADSettings::sharedInstance()->resetToDefaults();
        BannerSignalStandIn::TearDown();
    }

    // Set in SetUp and kept so that TearDown deletes from the same place the files were written
    // to.
    std::filesystem::path bundle_;
};

TEST_F(BannerSignalSnapshot, EveryKeyWithItsValue) {
    auto scene = makeScene();
    auto window = makeWindow(scene);
    // Held in a variable because the test triggers and polls this very object before the signals
    // collect from it.
    auto device = GADDevice::make();
    auto signals = GADSignals::make({
        {"d", device},
        {"da", GADDeviceAudioSignals::signalSource()},
        {"do", GADBlockSignalSource::make(platform::DispatchQueue::main(),
                                          [] { return std::make_shared<GADStaticSignal>([] {
                                                   // The inner lambda is called at once, so the
                                                   // orientation entries are read while the block runs
                                                   // on the main queue. The static signal then only
                                                   // hands out that result.
                                                   Value::Dictionary entries;
                                                   GADDeviceOrientationSignals().addSignalEntriesToMutableDictionary(entries);
                                                   return entries;
                                               }()); })},
        {"interface_style", GADInterfaceStyleSignalSource()},
        {"bat", GADBatterySignalSource()},
        {"multi_scene", GADMultipleScenesSignalSource()},
        {"c_form", GADConsentFormActionSignalSource()},
        {"loop", GADPersistentStateSignalSource()},
    });
    auto request = GADRequest::request();
    request->setAdTypes(GADRequest::Strings{"banner"});
    request->setScene(scene);
    auto targeting = GADTargeting::make(request, std::string("zv-app-pub-1/banner"));
    // The common sources go on first, so that the "rs" set below is the one that stays.
    GADAddCommonSignalSources(targeting);
    // A statistics object of this test's own, so that earlier requests of the process do not count.
    targeting->setSignalSource("rs", GADRequestStatisticsSignals::make(GADSQLStorage::make(std::nullopt)));

    // The distributor answers after the first collection.
    std::shared_ptr<platform::DispatchQueue> queue;
    // The call fills both variables, and the block is then run directly on the test's thread
    // instead of on the queue it came with. This counts as the device's first collection, after
    // which the distributor's answer is awaited.
    GADSignalCreationBlock block;
    device->getSignalUpdateQueue(queue, block);
    block();
    ASSERT_TRUE(adstest::waitUntil([&] {
        Value::Dictionary entries;
        device->addSignalEntriesToMutableDictionary(entries);
        return entries.count("app_distrib") == 1;
    }));

    adstest::CollectedDictionary collected;
    // By now the device holds app_distrib, so this single collection can carry it.
    signals->createSignalDictionaryWithTargeting(targeting, collected.completion());
    ASSERT_TRUE(adstest::waitUntil([&] { return collected.done(); }));
    Value::Dictionary dictionary = collected.dictionary();

    Value::Dictionary infoPlist = adstest::hostValues();
    infoPlist["CFBundleIdentifier"] = Value("com.sonvale.ads-tests");
    infoPlist["CFBundleShortVersionString"] = Value("5");
    infoPlist["CFBundleVersion"] = Value("1.2.3.4");
    infoPlist["GADApplicationIdentifier"] = Value("zv-app-pub-0000000000000000~0000000000");

    Value::Dictionary expected = adstest::standInDeviceValues();
    expected.insert({
        // "d" from the bundle's files
        {"ios_metadata", Value::dictionary({{"itemId", Value(1234567890)}, {"genre", Value("Music")}})},
        {"ios_info_plist", Value(infoPlist)},
        {"local_ios_info_plist", Value::dictionary({{"CFBundleDisplayName", Value("Sonvale Tests")}})},
        // registry state sources
        {"interface_style", Value(2)},
        {"blev", Value(0.75f)},
        {"bstate", Value(2)},
        {"multi_scene", Value(false)},
        {"consent_form_action_identifier", Value(0)},
        {"sessions_without_flags", Value(1)},
        {"crashes_without_flags", Value(0)},
        {"did_reset", Value(false)},
        // per-request sources
        {"cap_noiap", Value("0")},
        {"start_signals_timestamp", Value(1000.0)},
    });
    // ASSERT stops at the first missing key, since at() below needs it to exist. Extra keys pass
    // unnoticed, which is why two that must stay out are checked separately afterwards.
    for (const auto& [key, value] : expected) {
        ASSERT_EQ(dictionary.count(key), 1u) << key;
        EXPECT_EQ(dictionary.at(key), value) << key << ": " << dictionary.at(key).description();
    }
    for (const char* absent : {"ios_ipadc", "ios_jb"}) EXPECT_EQ(dictionary.count(absent), 0u) << absent;

    // Values drawn at random for the request or the process: their form.
    const std::string requestID = *dictionary.at("request_id").asString();
    // Needed beside the digit check: find_first_not_of returns npos for an empty string too, so
    // that check alone would accept one.
    EXPECT_FALSE(requestID.empty());
    EXPECT_EQ(requestID.find_first_not_of("0123456789"), std::string::npos);
    // A copy, so that session_id can be erased after its length is checked and the rest compared
    // as a whole.
    Value::Dictionary app = *dictionary.at("quality_signals").asDictionary()->at("app").asDictionary();
    EXPECT_EQ(app.at("session_id").asString()->size(), 20u);
    app.erase("session_id");
    // The statistics object is new and has storage of its own, so this request is number 1 and no
    // earlier ones are counted.
    EXPECT_EQ(app, (Value::Dictionary{{"seq_num", Value(1)},
                                      {"preqs", Value(0)},
                                      {"preqs_in_session", Value(0)},
                                      {"time_in_session", Value(0)},
                                      {"tclick", Value::array()}}));
    // The gesture entry's value is the module's token.
    const auto gesture = GADTouchSignals::decodeToken(*dictionary.at("tsig").asString());
    // ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(gesture.has_value());
    EXPECT_EQ(gesture->at("v"), Value("vira-sdk-i-v12.1.0"));
    EXPECT_EQ(gesture->at("f"), Value::dictionary({{"key_1", Value(false)}}));
}

}  // namespace
