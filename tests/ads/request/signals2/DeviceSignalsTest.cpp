// Device and OS signals: the device source "d", the identifier helpers under the tracking
// status, the battery and interface-style sources, the disk space and the distributor.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ErrorReports.h"
#include "InfoPlistScope.h"
#include "ads/core/cache/GADDiskSpaceSignals.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/signals/GADDevice.h"
#include "ads/request/signals/GADDeviceStateSignalSources.h"
#include "ads/request/signals/GADHashedIdentifiers.h"
#include "ads/request/signals/GADMarketplaceKitSignals.h"
#include "ads/request/signals/GADOSSignals.h"
#include "platform/device/ASIdentifierManager.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/device/IdentifierForVendor.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/system/AppDistributor.h"
#include "platform/system/DeviceSignals.h"
#include "platform/ui/kit/UIScreen.h"

namespace {

using platform::Value;

// Asks the source for its queue and block, checks that the queue is the main one, then runs the
// block in place instead of dispatching it, and returns what the created signal writes. The checks
// do not stop the test, so the block is called even when the source gave none; a source that
// declines needs its own test.
Value::Dictionary mainQueueSignal(const std::shared_ptr<GADSignalSource>& source) {
    std::shared_ptr<platform::DispatchQueue> queue;
    GADSignalCreationBlock block;
    EXPECT_TRUE(source->getSignalUpdateQueue(queue, block));
    EXPECT_EQ(queue, platform::DispatchQueue::main());
    Value::Dictionary dictionary;
    block()->addSignalEntriesToMutableDictionary(dictionary);
    return dictionary;
}

class DeviceSignals : public adstest::AdsUITest {
protected:
    // GoogleTest runs this after a failed ASSERT too, which is why the resets stand here and not
    // at the end of each test. The base class is torn down last, after the state laid on top of it
    // is gone.
    void TearDown() override {
        platform::DeviceSignals::resetForTesting();
        platform::ASIdentifierManager::resetForTesting();
        platform::ATTrackingManager::resetForTesting();
        platform::IdentifierForVendor::resetForTesting();
        platform::AppDistributorQuery::resetForTesting();
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
    // Adds one entry to the shared settings and leaves the other keys as they are, so the calls
    // within a test add up until TearDown restores the defaults.
    static void setSetting(const char* key, Value value) {
        GADSettings::sharedInstance()->addEntriesFromDictionary({{key, std::move(value)}});
    }
};

// With "disable_device_unc" on, a status of 2 (denied) or 0 (not determined) gives the zeroed
// identifier, while 3 (authorized) and -1, which is no platform status, give the real one. With
// the setting off, even 2 gives the real one. The platform's own status stays authorized
// throughout, so a zeroed result can come only from the status passed in.
TEST_F(DeviceSignals, AdvertisingIdentifierUnderTheTrackingStatus) {
    // The status a request reports is the caller's; the platform releases the identifier.
    platform::ATTrackingManager::setTrackingAuthorizationStatus(platform::ATTrackingManagerAuthorizationStatus::Authorized);
    platform::ASIdentifierManager::setIdentifierForTesting("6D92078A-8246-4BA4-AE5B-76104861E7DC");
    struct Case {
        long status;
        bool disableDeviceString;
        const char* expected;
    };
    for (const Case& c : {Case{2, true, "00000000-0000-0000-0000-000000000000"},
                          Case{0, true, "00000000-0000-0000-0000-000000000000"},
                          Case{3, true, "6D92078A-8246-4BA4-AE5B-76104861E7DC"},
                          Case{-1, true, "6D92078A-8246-4BA4-AE5B-76104861E7DC"},
                          Case{2, false, "6D92078A-8246-4BA4-AE5B-76104861E7DC"}}) {
        // The setting goes in before the signals object is made, so the result does not depend on
        // whether the object reads it when made or when asked.
        setSetting("disable_device_unc", Value(c.disableDeviceString));
        EXPECT_EQ(GADOSSignals::make()->deviceStringWithATTStatus(c.status), c.expected) << c.status;
    }
}

TEST_F(DeviceSignals, VendorIdentifierIsKeptOnceReadUnlessTurnedOff) {
    platform::IdentifierForVendor::setForTesting(std::string("AAAAAAAA-1111-2222-3333-444444444444"));
    auto signals = GADOSSignals::make();
    EXPECT_EQ(signals->vendorString(), "AAAAAAAA-1111-2222-3333-444444444444");
    // The platform's identifier changes after the first read, so a second read of the platform
    // would show as the B value. The same object still answers with A.
    platform::IdentifierForVendor::setForTesting(std::string("BBBBBBBB-1111-2222-3333-444444444444"));
    EXPECT_EQ(signals->vendorString(), "AAAAAAAA-1111-2222-3333-444444444444");
    // With "mem_vendor_id" off, a newly made object answers with the platform's present value, B.
    setSetting("mem_vendor_id", Value(false));
    EXPECT_EQ(GADOSSignals::make()->vendorString(), "BBBBBBBB-1111-2222-3333-444444444444");
    // The object asked here is the one that already gave A. It now gives nothing, so
    // "read_vendor_id" is looked at on every call and wins over a value read earlier.
    setSetting("read_vendor_id", Value(false));
    EXPECT_EQ(signals->vendorString(), std::nullopt);
}

// The two digests tell which identifier was hashed: the one beginning f2d1 belongs to the
// identifier passed in, the one beginning 9bf3 to the vendor identifier. A zeroed or an empty
// argument counts as no identifier and falls back to the vendor's, but only while "read_vendor_id"
// is on; otherwise the result is empty. A real identifier gives the same digest whatever the
// setting.
TEST_F(DeviceSignals, HashedIdentifierFallsBackToTheVendorIdentifier) {
    platform::IdentifierForVendor::setForTesting(std::string("AAAAAAAA-1111-2222-3333-444444444444"));
    struct Case {
        bool readVendorID;
        const char* identifier;
        const char* expected;
    };
    for (const Case& c : {Case{true, "6D92078A-8246-4BA4-AE5B-76104861E7DC", "f2d1311ca5c1ecb214c19a26e9ddbad0"},
                          Case{true, "00000000-0000-0000-0000-000000000000", "9bf3f6d4b9bb93d91a07f0f76ab538ce"},
                          Case{true, "", "9bf3f6d4b9bb93d91a07f0f76ab538ce"},
                          Case{false, "6D92078A-8246-4BA4-AE5B-76104861E7DC", "f2d1311ca5c1ecb214c19a26e9ddbad0"},
                          Case{false, "00000000-0000-0000-0000-000000000000", ""},
                          Case{false, "", ""}}) {
        setSetting("read_vendor_id", Value(c.readVendorID));
        EXPECT_EQ(GADHashedIdentifierString(c.identifier), c.expected) << c.readVendorID << " " << c.identifier;
    }
    // The last row left the setting off. It is turned on again so that the empty result below
    // comes from the missing vendor identifier and not from the setting.
    setSetting("read_vendor_id", Value(true));
    platform::IdentifierForVendor::setForTesting(std::nullopt);
    EXPECT_EQ(GADHashedIdentifierString("00000000-0000-0000-0000-000000000000"), "");
}

TEST_F(DeviceSignals, BatteryIsMonitoredButReportedOnlyWithStatistics) {
    platform::DeviceSignalOverrides overrides;
    overrides.battery = platform::Battery{0.8f, platform::BatteryState::Charging};
    platform::DeviceSignals::setOverridesForTesting(overrides);
    // With the settings at their defaults the source writes no entry, yet running it has switched
    // monitoring on, as the next check shows. Monitoring and reporting are thus governed apart.
    EXPECT_EQ(mainQueueSignal(GADBatterySignalSource()), Value::Dictionary());
    EXPECT_TRUE(GADBatteryMonitoringEnabled());
    setSetting("enable_bty_stats", Value(true));
    // The state is sent as the platform's number, where 2 means charging, and the level as the
    // fraction 0.8 and not as a percentage.
    EXPECT_EQ(mainQueueSignal(GADBatterySignalSource()),
              (Value::Dictionary{{"blev", Value(0.8f)}, {"bstate", Value(2)}}));
}

// Set in a child process whose battery source runs first with monitoring switched off by setting.
constexpr const char* kBatteryMonitorChildVariable = "SONVALE_BATTERY_MONITOR_CHILD";

TEST_F(DeviceSignals, WithItsSettingOffTheBatteryIsNeverMonitored) {
    // An ordinary run skips this test, because an earlier test may already have switched
    // monitoring on in the process. The test BatteryMonitoringFollowsItsSetting runs it with the
    // variable set; only the variable's presence counts, not its value.
    if (!std::getenv(kBatteryMonitorChildVariable)) GTEST_SKIP() << "runs in a fresh process only";
    platform::DeviceSignalOverrides overrides;
    overrides.battery = platform::Battery{0.8f, platform::BatteryState::Charging};
    platform::DeviceSignals::setOverridesForTesting(overrides);
    setSetting("enable_bty_mon", Value(false));
    // Statistics are on so that the source does write entries. The override offers 0.8 and
    // charging, so the -1 and 0 expected below can come only from monitoring being off.
    setSetting("enable_bty_stats", Value(true));
    // An unmonitored battery reads as unknown.
    EXPECT_EQ(mainQueueSignal(GADBatterySignalSource()), (Value::Dictionary{{"blev", Value(-1.0f)}, {"bstate", Value(0)}}));
    EXPECT_FALSE(GADBatteryMonitoringEnabled());
}

// The child's test is named by a string, so renaming that fixture or test means changing it here
// as well. The child's output is shown when the run fails.
TEST(DeviceSignalsInFreshProcesses, BatteryMonitoringFollowsItsSetting) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("DeviceSignals.WithItsSettingOffTheBatteryIsNeverMonitored",
                                               kBatteryMonitorChildVariable, "1", output))
        << output;
}

// The signal carries the platform's numbers for the styles, 2 for dark and 1 for light. A new
// source is asked in each round, after the override has changed.
TEST_F(DeviceSignals, InterfaceStyleIsTheDesktopsColourScheme) {
    for (auto [style, expected] : {std::pair{platform::InterfaceStyle::Dark, 2}, std::pair{platform::InterfaceStyle::Light, 1}}) {
        platform::DeviceSignalOverrides overrides;
        overrides.interfaceStyle = style;
        platform::DeviceSignals::setOverridesForTesting(overrides);
        EXPECT_EQ(mainQueueSignal(GADInterfaceStyleSignalSource()), (Value::Dictionary{{"interface_style", Value(expected)}}));
    }
}

TEST_F(DeviceSignals, DiskSpaceOfTheDataRoot) {
    platform::DeviceSignalOverrides overrides;
    // The override takes the total first and the free space second, so 64000000000 has to come out
    // under "disk_total_bytes" and 12000000000 under "disk_free_bytes". The unequal numbers would
    // show a swap.
    overrides.diskSpace = platform::DiskSpace{64000000000ull, 12000000000ull};
    platform::DeviceSignals::setOverridesForTesting(overrides);
    EXPECT_EQ(GADDiskSpaceSignals(), (Value::Dictionary{{"disk_free_bytes", Value(12000000000ull)},
                                                        {"disk_total_bytes", Value(64000000000ull)}}));
}

TEST_F(DeviceSignals, UnreadableDiskSpaceIsReportedAndLeftOut) {
    // A data root below a plain file: its file system cannot be asked.
    const std::string root = platform::FileLocations::dataRoot();
    // The root may not exist yet, and the plain file below can be created only in an existing
    // folder.
    std::filesystem::create_directories(root);
    const std::filesystem::path file = std::filesystem::path(root) / "disk-space-not-a-folder";
    std::ofstream(file) << "x";
    // No disk space override is set here, so the real file system is asked about a path that runs
    // through a plain file, which fails.
    platform::FileLocations::setDataRoot((file / "data").string());
    adstest::ErrorReports reports;
    platform::Error error;
    const auto space = GADDiskSpaceSignals(&error);
    // The data root is shared by the whole process, so it is put back straight after the call,
    // before the file that stood in its way is removed and the results are checked.
    platform::FileLocations::setDataRoot(root);
    std::filesystem::remove(file);
    EXPECT_FALSE(space);
    EXPECT_FALSE(error.localizedDescription().empty());
    EXPECT_EQ(reports.count("Failed to obtain system memory info."), 1u);
}

TEST_F(DeviceSignals, ScreenScaleAndNativeScaleAreSentApart) {
    // A displayed-zoom screen: its panel has more pixels per point than the scale says.
    platform::UIScreen::mainScreen()->setScale(2);
    platform::UIScreen::mainScreen()->setNativeScale(2.608);
    auto device = GADDevice::make();
    Value::Dictionary dictionary;
    device->addSignalEntriesToMutableDictionary(dictionary);
    EXPECT_EQ(dictionary["u_sd"], Value(2.0));
    EXPECT_EQ(dictionary["u_nsd"], Value(2.608));
    // The native scale is read when the signal is written.
    platform::UIScreen::mainScreen()->setNativeScale(2.34);
    // The entries of the first write are cleared, so that the unchanged 2.0 under "u_sd" has to be
    // written again and cannot be left over.
    dictionary.clear();
    device->addSignalEntriesToMutableDictionary(dictionary);
    EXPECT_EQ(dictionary["u_sd"], Value(2.0));
    EXPECT_EQ(dictionary["u_nsd"], Value(2.34));
}

// Each kind has a fixed text except a marketplace, which is sent under its own name, here
// "flatpak". A query that failed gives "none", which is not the same as the "unknown" of a query
// that answered without knowing.
TEST_F(DeviceSignals, DistributorTextsIncludingAFailedQuery) {
    using platform::AppDistributor;
    using platform::AppDistributorKind;
    struct Case {
        std::optional<AppDistributor> answer;
        const char* text;
    };
    for (const Case& c : {Case{AppDistributor{AppDistributorKind::AppStore, {}}, "appStore"},
                          Case{AppDistributor{AppDistributorKind::TestFlight, {}}, "testFlight"},
                          Case{AppDistributor{AppDistributorKind::Web, {}}, "web"},
                          Case{AppDistributor{AppDistributorKind::Marketplace, "flatpak"}, "flatpak"},
                          Case{AppDistributor{AppDistributorKind::Other, {}}, "other"},
                          Case{AppDistributor{AppDistributorKind::Unknown, {}}, "unknown"},
                          Case{std::nullopt, "none"}}) {
        platform::AppDistributorQuery::setAnswerForTesting(c.answer);
        std::atomic<int> calls{0};
        std::string text;
        GADMarketplaceKitSignals::appDistributorWithCompletionHandler([&](std::string distributor) {
            // The text is stored before the atomic counter goes up, so once the wait below sees 1,
            // the text can be read from the test's thread.
            text = std::move(distributor);
            calls.fetch_add(1);
        });
        ASSERT_TRUE(adstest::waitUntil([&] { return calls.load() == 1; }));
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(DeviceSignals, DeviceSignalCarriesTheDistributorOnceKnown) {
    // A failed query is stored like any other answer.
    struct Case {
        std::optional<platform::AppDistributor> answer;
        const char* text;
    };
    for (const Case& c : {Case{platform::AppDistributor{platform::AppDistributorKind::Marketplace, "snap"}, "snap"},
                          Case{std::nullopt, "none"}}) {
        SCOPED_TRACE(c.text);
        platform::AppDistributorQuery::setAnswerForTesting(c.answer);
        auto device = GADDevice::make();
        std::shared_ptr<platform::DispatchQueue> queue;
        GADSignalCreationBlock block;
        ASSERT_TRUE(device->getSignalUpdateQueue(queue, block));
        // The signal the block returns is dropped; the test reads the device itself below. The
        // distributor's answer may come later than this call, so the wait writes the signal into a
        // new dictionary each time until the text appears.
        block();
        ASSERT_TRUE(adstest::waitUntil([&] {
            Value::Dictionary dictionary;
            device->addSignalEntriesToMutableDictionary(dictionary);
            return dictionary.count("app_distrib") && dictionary["app_distrib"] == Value(c.text);
        }));
    }
}

TEST_F(DeviceSignals, TheDistributorIsAskedOnlyWhileItsSettingIsOn) {
    // An answer is ready to be given, so the missing entry at the end is due to the setting and
    // not to a query without an answer.
    platform::AppDistributorQuery::setAnswerForTesting(platform::AppDistributor{platform::AppDistributorKind::Marketplace, "snap"});
    setSetting("enable_app_distrib", Value(false));
    auto device = GADDevice::make();
    device->cacheBackgroundParametersOnce();
    // A query started after the device's would have been: once it has answered, an answer the
    // device had asked for would have been stored too (the signal reads through the device's queue).
    // A wrongly asked query can at worst slip past, never fail a sound device.
    std::atomic<bool> answered{false};
    GADMarketplaceKitSignals::appDistributorWithCompletionHandler([&](std::string) { answered = true; });
    ASSERT_TRUE(adstest::waitUntil([&] { return answered.load(); }));
    Value::Dictionary dictionary;
    device->addSignalEntriesToMutableDictionary(dictionary);
    EXPECT_EQ(dictionary.count("app_distrib"), 0u);
}

// The texts cover an empty file, text that is not JSON, valid JSON whose top level is an array or
// a string, and an object cut short. Each is written to both files, and each must cost only its
// own entry: "ios_info_plist" is still sent.
TEST_F(DeviceSignals, MalformedStoreMetadataAndLocalizedInfoAreLeftOut) {
    const std::filesystem::path bundle = platform::Bundle::main()->bundlePath();
    std::filesystem::create_directories(bundle / "en.lproj");
    for (const char* text : {"", "not json", "[1,2]", "\"text\"", "{\"cut\":"}) {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the device reads it. Opening it anew replaces the previous round's text.
        std::ofstream(bundle.parent_path() / "iTunesMetadata.plist") << text;
        std::ofstream(bundle / "en.lproj" / "InfoPlist.strings.json") << text;
        // Each round makes its own device, so nothing a device kept from the previous round's
        // files can answer for this one.
        auto device = GADDevice::make();
        device->cacheBackgroundParametersOnce();
        Value::Dictionary dictionary;
        device->addSignalEntriesToMutableDictionary(dictionary);
        EXPECT_EQ(dictionary.count("ios_metadata"), 0u) << text;
        EXPECT_EQ(dictionary.count("local_ios_info_plist"), 0u) << text;
        EXPECT_EQ(dictionary.count("ios_info_plist"), 1u) << text;
    }
    // Both files lie in or beside the main bundle, which other tests in the process read too, so
    // they must not outlive this test.
    std::filesystem::remove(bundle.parent_path() / "iTunesMetadata.plist");
    std::filesystem::remove_all(bundle / "en.lproj");
}

TEST_F(DeviceSignals, TheLocalizedInfoIsSentOnlyWhileItsSettingIsOn) {
    const std::filesystem::path bundle = platform::Bundle::main()->bundlePath();
    std::filesystem::create_directories(bundle / "en.lproj");
    std::ofstream(bundle / "en.lproj" / "InfoPlist.strings.json") << R"({"CFBundleDisplayName": "Zivire Radio"})";
    // The same valid file is there in both rounds, so only the setting can account for the
    // difference.
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        setSetting("local_plist_enabled", Value(enabled));
        auto device = GADDevice::make();
        device->cacheBackgroundParametersOnce();
        Value::Dictionary dictionary;
        device->addSignalEntriesToMutableDictionary(dictionary);
        if (enabled) {
            // This check stops the test when the entry is missing, because at() below would throw.
            ASSERT_EQ(dictionary.count("local_ios_info_plist"), 1u);
            EXPECT_EQ(dictionary.at("local_ios_info_plist"),
                      Value(Value::Dictionary{{"CFBundleDisplayName", Value("Zivire Radio")}}));
        } else {
            EXPECT_EQ(dictionary.count("local_ios_info_plist"), 0u);
        }
    }
    std::filesystem::remove_all(bundle / "en.lproj");
}

// Every string asked about comes back as a key, even one that is no URL, and a scheme that is not
// listed is answered with false and not left out.
TEST_F(DeviceSignals, OnlyListedSchemesAreAskedWhetherTheyOpen) {
    auto answers = GADDevice::make()->canOpenURLStrings({"zivireapp://open", "not a url", "https://example.com"});
    EXPECT_EQ(answers, (std::map<std::string, bool>{{"zivireapp://open", false}, {"not a url", false}, {"https://example.com", false}}));
}

TEST_F(DeviceSignals, ListedSchemesOpenWhenTheApplicationCanOpenThem) {
    platform::testing::InfoPlistScope info(R"({"LSApplicationQueriesSchemes": ["zivireapp", "otherapp"]})");
    std::vector<std::string> asked;
    platform::UIApplication::sharedApplication()->setURLHandler([&](const std::string& url) {
        asked.push_back(url);
        return url != "otherapp://closed";
    });
    auto answers = GADDevice::make()->canOpenURLStrings(
        {"zivireapp://open", "otherapp://closed", "unlisted://open", "https://example.com"});
    EXPECT_EQ(answers, (std::map<std::string, bool>{{"zivireapp://open", true},
                                                    {"otherapp://closed", false},
                                                    {"unlisted://open", false},
                                                    {"https://example.com", false}}));
    // Of the four strings only the two with listed schemes reach the application, once each and in
    // the order given.
    EXPECT_EQ(asked, (std::vector<std::string>{"zivireapp://open", "otherapp://closed"}));
}

}  // namespace
