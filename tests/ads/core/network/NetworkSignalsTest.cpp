// Reachability flags and the path monitor become the "net" and path signals; reachability flips
// are announced on the SDK's bus.
#include <gtest/gtest.h>

#include <mutex>

#include "AdsTestEnvironment.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/core/network/GADNetworkPath.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/signals/GADDefaultSignalSources.h"
#include "ads/request/signals/GADSignalSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/NetworkPathMonitor.h"
#include "platform/system/DeviceSignals.h"

namespace {

using platform::Value;

// The two constants are separate bits, so a test can combine them: kReachable | kWWAN is 0x40002,
// and clearing either bit leaves the other as it was.
constexpr uint32_t kReachable = 0x2;
constexpr uint32_t kWWAN = 0x40000;

// Looks a key up without inserting it and returns a copy, or nullopt when the key is missing.
// Tests can therefore tell an absent signal from one that is present but empty, such as an empty
// array.
std::optional<Value> signal(const Value::Dictionary& signals, const char* key) {
    auto it = signals.find(key);
    if (it == signals.end()) return std::nullopt;
    return it->second;
}

// One network object goes through the rows in order, and "net_last" carries over from row to row.
// The third row sets 0x40000 without 0x2, so "net" disappears while "net_last" still holds the
// "ed" of the second row; moving a row changes what the rows after it must expect.
TEST(NetworkSignals, ReachabilityFlagsGiveNetValues) {
    struct Step {
        uint32_t flags;
        std::optional<Value> net;
        std::optional<Value> netLast;
    };
    const Step steps[] = {
        {kReachable, Value("wi"), Value("wi")},
        {kReachable | kWWAN, Value("ed"), Value("ed")},
        // A cellular interface that is not reachable is not reachable.
        {kWWAN, std::nullopt, Value("ed")},
        {0, std::nullopt, Value("ed")},
        {kReachable, Value("wi"), Value("wi")},
    };
    auto network = GADNetwork::make();
    // Until flags have been given there is neither a current nor a last value, and both keys are
    // left out rather than sent empty.
    Value::Dictionary before;
    network->addSignalEntriesToMutableDictionary(before);
    EXPECT_EQ(signal(before, "net"), std::nullopt);
    EXPECT_EQ(signal(before, "net_last"), std::nullopt);
    for (const Step& step : steps) {
        network->setNetworkTypeFromFlags(step.flags);
        Value::Dictionary signals;
        network->addSignalEntriesToMutableDictionary(signals);
        // The flags are printed in decimal when a check fails: kReachable | kWWAN shows as 262146.
        EXPECT_EQ(signal(signals, "net"), step.net) << step.flags;
        EXPECT_EQ(signal(signals, "net_last"), step.netLast) << step.flags;
        // Reachability and the presence of "net" must agree in each row, including the one where
        // just the cellular bit is set.
        EXPECT_EQ(network->isNetworkReachable(), step.net.has_value()) << step.flags;
    }
}

TEST(NetworkSignals, ReachabilityFlipsAreAnnouncedAndKindChangesAreNot) {
    // Announcements of earlier tests' objects are posted from global queues.
    platform::DispatchQueue::waitForWorkersIdle(10);
    // The callback may run on a worker thread, so both vectors are touched under this mutex. They
    // are declared before the observer collection, which is therefore destroyed first, while the
    // state its callback refers to still exists.
    std::mutex lock;
    std::vector<Value> notices;
    std::vector<bool> fromApplication;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.network.reachability.changed", GADObserverCollection::allObjects(),
                                 nullptr, [&](const GADNotification& notification) {
                                     std::lock_guard guard(lock);
                                     // A notice without the key is recorded as a null Value. It
                                     // then fails the comparison at the end instead of going
                                     // unnoticed, and the two vectors stay the same length.
                                     auto it = notification.userInfo.find("networkReachable");
                                     notices.push_back(it == notification.userInfo.end() ? Value() : it->second);
                                     fromApplication.push_back(notification.object == GADApplication::sharedInstance());
                                 });
    // Takes the mutex itself, so it must not be called while the caller holds it: std::mutex is
    // not recursive. The final checks read the vectors directly for that reason.
    auto count = [&] {
        std::lock_guard guard(lock);
        return notices.size();
    };
    auto network = GADNetwork::make();
    network->setNetworkTypeFromFlags(kReachable);
    // The first notice has to arrive before the flags change again. With both flips under way at
    // once, the order of true and false in the vector would not be certain.
    ASSERT_TRUE(adstest::waitUntil([&] { return count() == 1; }));
    // Going from 0x2 to 0x40002 changes the kind of connection but not reachability, so no notice
    // is due; going on to 0x40000 loses the reachable bit and gives the false one.
    network->setNetworkTypeFromFlags(kReachable | kWWAN);
    network->setNetworkTypeFromFlags(kWWAN);
    // Waiting for at least two lets a surplus notice through to the comparison below, where it
    // shows up in the printed list. Letting the workers go idle afterwards gives a late third
    // notice time to arrive.
    ASSERT_TRUE(adstest::waitUntil([&] { return count() >= 2; }));
    platform::DispatchQueue::waitForWorkersIdle(10);
    std::lock_guard guard(lock);
    EXPECT_EQ(notices, (std::vector<Value>{Value(true), Value(false)}));
    EXPECT_EQ(fromApplication, (std::vector<bool>{true, true})) << "the application is the sender";
}

TEST(NetworkSignals, FirstReportedUserAgentWinsUnlessTheServerForcesOne) {
    auto network = GADNetwork::make();
    EXPECT_EQ(network->userAgentString(), std::nullopt);
    // Neither an empty nor a missing user agent counts as the first report, so "First/1" is still
    // accepted after them and "Second/2" then comes too late.
    network->setUserAgentString(std::string());
    network->setUserAgentString(std::nullopt);
    network->setUserAgentString(std::string("First/1"));
    network->setUserAgentString(std::string("Second/2"));
    EXPECT_EQ(network->userAgentString(), "First/1");
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"session_user_agent", Value("Forced/3")}});
    EXPECT_EQ(network->userAgentString(), "Forced/3");
    // An empty setting forces nothing, and the reported string comes back. This shows that the
    // forced value merely hid "First/1" and did not replace it; it also leaves the shared settings
    // without a forced agent for later tests.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"session_user_agent", Value("")}});
    EXPECT_EQ(network->userAgentString(), "First/1");
}

// The test path and the device overrides are set through static functions and outlive a single
// test. TearDown puts them back, and it runs even when a failed ASSERT has ended the test body
// early.
class MachinePaths : public ::testing::Test {
protected:
    void TearDown() override {
        platform::NetworkPathMonitor::setTestPath(std::nullopt);
        platform::DeviceSignals::resetForTesting();
    }
    static void setPath(platform::NetworkPathStatus status, std::vector<platform::NetworkInterface> interfaces) {
        platform::NetworkPath path;
        path.status = status;
        path.availableInterfaces = std::move(interfaces);
        platform::NetworkPathMonitor::setTestPath(path);
    }
    // A network object that has read the given radio values.
    static std::shared_ptr<GADNetwork> networkReadingRadio(const platform::DeviceSignalOverrides& overrides) {
        // The overrides go in before checking is switched on, so the first reading already meets
        // them. Tests still wait for the values to appear in the signals.
        platform::DeviceSignals::setOverridesForTesting(overrides);
        auto network = GADNetwork::make();
        network->enableRadioAccessTechnologyChecking();
        return network;
    }
    // Fills a new dictionary on each call, so a key that is missing was not written this time and
    // cannot be left over from an earlier collection.
    static Value::Dictionary signalsOf(const std::shared_ptr<GADNetwork>& network) {
        Value::Dictionary out;
        network->addSignalEntriesToMutableDictionary(out);
        return out;
    }
};

TEST_F(MachinePaths, PathSignalsKeepTheLastNonEmptyInterfaceList) {
    using platform::NetworkInterfaceType;
    setPath(platform::NetworkPathStatus::Satisfied,
            {{"wlan0", NetworkInterfaceType::Wifi}, {"wwan0", NetworkInterfaceType::Cellular}});
    auto path = GADNetworkPath::make();
    auto signals = [&] {
        Value::Dictionary out;
        path->addSignalEntriesToMutableDictionary(out);
        return out;
    };
    ASSERT_TRUE(adstest::waitUntil([&] { return signal(signals(), "net_path_status") == Value(int64_t{1}); }));
    // The types are listed in the order of the interfaces: wifi gives 1 and cellular gives 2,
    // hence [1, 2].
    EXPECT_EQ(signal(signals(), "net_path_types"), Value(Value::Array{Value(int64_t{1}), Value(int64_t{2})}));

    setPath(platform::NetworkPathStatus::Unsatisfied, {});
    ASSERT_TRUE(adstest::waitUntil([&] { return signal(signals(), "net_path_status") == Value(int64_t{2}); }));
    // With no interface the current list is still sent, as an empty array, while
    // "last_net_path_types" keeps the [1, 2] of the earlier path. An empty list must not overwrite
    // the last one.
    EXPECT_EQ(signal(signals(), "net_path_types"), Value(Value::Array{}));
    EXPECT_EQ(signal(signals(), "last_net_path_types"), Value(Value::Array{Value(int64_t{1}), Value(int64_t{2})}));
}

// The "np" source a request runs: with the monitor switched off it gives no signal, so a request
// carries no path entries; switched back on, the entries come back.
TEST_F(MachinePaths, TheMonitorSwitchedOffGivesNoPathSignals) {
    using platform::NetworkInterfaceType;
    setPath(platform::NetworkPathStatus::Satisfied, {{"wlan0", NetworkInterfaceType::Wifi}});
    auto sources = GADDefaultSignalSources();
    ASSERT_TRUE(sources.count("np"));
    std::shared_ptr<platform::DispatchQueue> queue;
    GADSignalCreationBlock createSignal;
    // Hands back both a queue and a creation block. The test calls the block directly and leaves
    // the queue alone, so each call gives the signal for the settings of that moment.
    ASSERT_TRUE(sources["np"]->getSignalUpdateQueue(queue, createSignal));
    auto requestSignals = [&] {
        Value::Dictionary out;
        // A null signal adds nothing and the dictionary stays empty, which is how a request
        // without path entries looks.
        if (auto made = createSignal()) made->addSignalEntriesToMutableDictionary(out);
        return out;
    };

    GADSettings::sharedInstance()->addEntriesFromDictionary({{"enable_network_path_monitor", Value(false)}});
    // The signal is made while the monitor is off but checked after it is on again, which keeps
    // the shared setting off for just this one call.
    auto signalWhileOff = createSignal();
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"enable_network_path_monitor", Value(true)}});
    EXPECT_EQ(signalWhileOff, nullptr);

    ASSERT_TRUE(adstest::waitUntil([&] { return signal(requestSignals(), "net_path_status") == Value(int64_t{1}); }));
    EXPECT_EQ(signal(requestSignals(), "net_path_types"), Value(Value::Array{Value(int64_t{1})}));
}

TEST_F(MachinePaths, ReachabilityAndRadioFollowTheMachine) {
    using platform::NetworkInterfaceType;
    platform::DeviceSignalOverrides overrides;
    overrides.radioAccessTechnology = std::optional<std::string>("CTRadioAccessTechnologyLTE");
    platform::DeviceSignals::setOverridesForTesting(overrides);
    // Only changes are reported: start from no connection.
    setPath(platform::NetworkPathStatus::Unsatisfied, {});
    auto network = GADNetwork::make();
    network->enableRadioAccessTechnologyChecking();
    setPath(platform::NetworkPathStatus::Satisfied, {{"eth0", NetworkInterfaceType::WiredEthernet}});
    auto signals = [&] {
        Value::Dictionary out;
        network->addSignalEntriesToMutableDictionary(out);
        return out;
    };
    // A wired interface is reported as "wi" too: the satisfied path is not cellular, and the value
    // does not tell cable from wifi.
    ASSERT_TRUE(adstest::waitUntil([&] { return signal(signals(), "net") == Value("wi"); }));
    EXPECT_EQ(signal(signals(), "ios_radio"), Value("CTRadioAccessTechnologyLTE"));
    EXPECT_EQ(signal(signals(), "ios_radio_last"), Value("CTRadioAccessTechnologyLTE"));

    setPath(platform::NetworkPathStatus::Satisfied, {{"wwan0", NetworkInterfaceType::Cellular}});
    ASSERT_TRUE(adstest::waitUntil([&] { return signal(signals(), "net") == Value("ed"); }));
    setPath(platform::NetworkPathStatus::Unsatisfied, {});
    ASSERT_TRUE(adstest::waitUntil([&] { return !network->isNetworkReachable(); }));
    EXPECT_EQ(signal(signals(), "net_last"), Value("ed"));
}

TEST_F(MachinePaths, RadioChangesArriveThroughTheTelephonyNotices) {
    using Services = std::map<std::string, std::string>;
    GADNotificationCenter::sharedInstance();
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"enable_service_signals", Value(true)}});
    platform::DeviceSignalOverrides overrides;
    overrides.radioAccessTechnology = std::optional<std::string>("CTRadioAccessTechnologyLTE");
    overrides.serviceRadioAccessTechnologies = Services{{"0000000100000001", "CTRadioAccessTechnologyLTE"}};
    auto network = networkReadingRadio(overrides);
    auto signals = [&] { return signalsOf(network); };
    // "service_radio" is a dictionary from service identifier to technology, unlike "ios_radio",
    // which is a single string.
    const Value lteService = Value(Value::Dictionary{{"0000000100000001", Value("CTRadioAccessTechnologyLTE")}});
    ASSERT_TRUE(adstest::waitUntil([&] { return signal(signals(), "service_radio") == lteService; }));
    EXPECT_EQ(signal(signals(), "ios_radio"), Value("CTRadioAccessTechnologyLTE"));

    // The radio goes off and the service moves to 5G: read again only when the system tells.
    overrides.radioAccessTechnology = std::optional<std::string>();
    overrides.serviceRadioAccessTechnologies = Services{{"0000000100000001", "CTRadioAccessTechnologyNR"}};
    platform::DeviceSignals::setOverridesForTesting(overrides);
    // The overrides have already changed here, yet the signal keeps the earlier reading. If values
    // were read on each collection, this check would fail.
    EXPECT_EQ(signal(signals(), "ios_radio"), Value("CTRadioAccessTechnologyLTE"));
    auto center = platform::NotificationCenter::defaultCenter();
    // Both notices are posted, one for the single radio and one for the services. The wait below
    // is for the service value, whose notice goes out last; the single radio is checked after it.
    center->post("CTRadioAccessTechnologyDidChangeNotification", nullptr, {});
    center->post("CTServiceRadioAccessTechnologyDidChangeNotification", nullptr, {});

    const Value nrService = Value(Value::Dictionary{{"0000000100000001", Value("CTRadioAccessTechnologyNR")}});
    ASSERT_TRUE(adstest::waitUntil([&] { return signal(signals(), "service_radio") == nrService; }));
    EXPECT_EQ(signal(signals(), "ios_radio"), std::nullopt);
    // The last values part ways here: the radio that went off leaves LTE as its last value, while
    // the service has a new technology, so its last value moves on to NR.
    EXPECT_EQ(signal(signals(), "ios_radio_last"), Value("CTRadioAccessTechnologyLTE"));
    EXPECT_EQ(signal(signals(), "service_radio_last"), nrService);
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"enable_service_signals", Value(false)}});
}

}  // namespace

TEST_F(MachinePaths, ARadioSettingThatIsOffLeavesItsSignalsAbsent) {
    GADNotificationCenter::sharedInstance();
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"enable_radio_signals", Value(false)}, {"enable_service_signals", Value(true)}});
    platform::DeviceSignalOverrides overrides;
    overrides.radioAccessTechnology = std::optional<std::string>("CTRadioAccessTechnologyLTE");
    overrides.serviceRadioAccessTechnologies =
        std::map<std::string, std::string>{{"0000000100000001", "CTRadioAccessTechnologyLTE"}};
    auto network = networkReadingRadio(overrides);
    auto signals = [&] { return signalsOf(network); };
    // The service radio, still switched on, shows that the radio values have been read.
    bool serviceRead = adstest::waitUntil([&] { return signal(signals(), "service_radio").has_value(); });
    Value::Dictionary read = signals();
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"enable_radio_signals", Value(true)}, {"enable_service_signals", Value(false)}});
    ASSERT_TRUE(serviceRead);
    // The setting holds back the last value as well as the current one, although an LTE radio was
    // there to be read.
    EXPECT_EQ(signal(read, "ios_radio"), std::nullopt);
    EXPECT_EQ(signal(read, "ios_radio_last"), std::nullopt);
}
