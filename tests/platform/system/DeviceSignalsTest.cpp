/*
 * Checks how facts about the device are gathered and translated. The first tests feed hand-made
 * D-Bus values to the pure translation functions, so they need neither a bus nor hardware. The
 * fixture tests then take whole snapshots and compare them with command-line tools, with fake
 * services on the session bus, with a private sound server, or with overrides. The settings behind
 * DeviceSignals and the two tracking managers are shared by the whole process, so the fixture
 * resets them around each of its tests. Tests that need a session bus or a sound server skip
 * themselves where there is none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "FakeBusService.h"
#include "platform/device/ASIdentifierManager.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/foundation/FileLocations.h"
#include "platform/system/DeviceSignals.h"
#include "platform/system/SoundServer.h"
#include "tests/platform/system/PrivateSoundServer.h"

namespace {

using platform::Battery;
using platform::BatteryState;
using platform::DBusProperties;
using platform::DeviceSignals;
using platform::InterfaceStyle;

// A command's first line of output: the machine's facts as another tool reports them.
std::string firstLineOf(const std::string& command) {
    // The result stays empty when the command can't be started or prints nothing, so a comparison
    // with a real value then fails instead of passing by accident.
    std::string line;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        if (fgets(buffer, sizeof buffer, pipe) != nullptr) line = buffer;
        pclose(pipe);
    }
    // The newline is dropped because the values compared with this line have none.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Resets the overrides, the authorization status and the advertising identifier before each test
// and again after it, so that neither an earlier test nor one outside this fixture sees leftovers.
class DeviceSignalsTest : public testing::Test {
protected:
    void SetUp() override {
        DeviceSignals::resetForTesting();
        platform::ATTrackingManager::resetForTesting();
        platform::ASIdentifierManager::resetForTesting();
    }
    void TearDown() override { SetUp(); }
};

TEST(DeviceSignalAnswers, BatteryFromUPower) {
    // The starting point for the cases below: type 2, present, and 42.5 percent, which becomes the
    // fraction 0.425.
    const DBusProperties charging = {{"Type", uint64_t{2}}, {"IsPresent", true}, {"Percentage", 42.5}, {"State", uint64_t{1}}};
    EXPECT_EQ(platform::batteryFromUPower(charging), (Battery{0.425f, BatteryState::Charging}));

    // Six service states fold into three: 1 and 5 are Charging, 2, 3 and 6 are Unplugged, and 4 is
    // Full.
    const std::pair<uint64_t, BatteryState> states[] = {
        {1, BatteryState::Charging}, {2, BatteryState::Unplugged}, {3, BatteryState::Unplugged},
        {4, BatteryState::Full},     {5, BatteryState::Charging},  {6, BatteryState::Unplugged},
    };
    for (auto [upowerState, state] : states) {
        // Works on a copy, so only the state differs from the good answer and the next round
        // starts clean.
        DBusProperties device = charging;
        device["State"] = upowerState;
        EXPECT_EQ(platform::batteryFromUPower(device).state, state) << upowerState;
    }

    // Each of these is "unknown": no battery, or an answer that cannot be trusted.
    const std::pair<const char*, DBusProperties> unknown[] = {
        {"empty answer", {}},
        {"line power", {{"Type", uint64_t{1}}, {"IsPresent", true}, {"Percentage", 42.5}, {"State", uint64_t{1}}}},
        {"no battery", {{"Type", uint64_t{0}}, {"IsPresent", false}, {"Percentage", 0.0}, {"State", uint64_t{0}}}},
        {"not present", {{"Type", uint64_t{2}}, {"IsPresent", false}, {"Percentage", 42.5}, {"State", uint64_t{1}}}},
        {"type as text", {{"Type", std::string("2")}, {"IsPresent", true}, {"Percentage", 42.5}, {"State", uint64_t{1}}}},
        {"percentage as text", {{"Type", uint64_t{2}}, {"IsPresent", true}, {"Percentage", std::string("42")}, {"State", uint64_t{1}}}},
        {"percentage above 100", {{"Type", uint64_t{2}}, {"IsPresent", true}, {"Percentage", 150.0}, {"State", uint64_t{1}}}},
        {"negative percentage", {{"Type", uint64_t{2}}, {"IsPresent", true}, {"Percentage", -1.0}, {"State", uint64_t{1}}}},
        {"percentage not a number", {{"Type", uint64_t{2}}, {"IsPresent", true}, {"Percentage", std::nan("")}, {"State", uint64_t{1}}}},
        {"infinite percentage", {{"Type", uint64_t{2}}, {"IsPresent", true}, {"Percentage", std::numeric_limits<double>::infinity()}, {"State", uint64_t{1}}}},
        {"unknown state", {{"Type", uint64_t{2}}, {"IsPresent", true}, {"Percentage", 42.5}, {"State", uint64_t{0}}}},
        {"state out of range", {{"Type", uint64_t{2}}, {"IsPresent", true}, {"Percentage", 42.5}, {"State", uint64_t{99}}}},
        {"state signed", {{"Type", uint64_t{2}}, {"IsPresent", true}, {"Percentage", 42.5}, {"State", int64_t{1}}}},
        {"no state", {{"Type", uint64_t{2}}, {"IsPresent", true}, {"Percentage", 42.5}}},
    };
    // One bad field spoils the whole answer. With state 99 the 42.5 percent is valid by itself,
    // yet the level still becomes -1. The value's type counts too: a state of 1 is refused when it
    // arrives signed, and so is a type sent as text.
    for (const auto& [label, device] : unknown) {
        EXPECT_EQ(platform::batteryFromUPower(device), (Battery{-1, BatteryState::Unknown})) << label;
    }
}

TEST(DeviceSignalAnswers, RadioAccessTechnologyFromModemManagerBits) {
    // The number is a set of bits, and one name has to be picked when several are set. Bits 3 and
    // 4 together give Edge, not GPRS, and bits 14 and 5 give LTE, not WCDMA.
    const std::pair<uint64_t, const char*> cases[] = {
        {1u << 1, "CTRadioAccessTechnologyGPRS"},        {1u << 3, "CTRadioAccessTechnologyGPRS"},
        {1u << 4, "CTRadioAccessTechnologyEdge"},        {(1u << 3) | (1u << 4), "CTRadioAccessTechnologyEdge"},
        {1u << 5, "CTRadioAccessTechnologyWCDMA"},       {1u << 6, "CTRadioAccessTechnologyHSDPA"},
        {1u << 7, "CTRadioAccessTechnologyHSUPA"},       {1u << 10, "CTRadioAccessTechnologyCDMA1x"},
        {1u << 11, "CTRadioAccessTechnologyCDMAEVDORev0"}, {1u << 12, "CTRadioAccessTechnologyCDMAEVDORevA"},
        {1u << 13, "CTRadioAccessTechnologyCDMAEVDORevB"}, {1u << 14, "CTRadioAccessTechnologyLTE"},
        {(1u << 14) | (1u << 5), "CTRadioAccessTechnologyLTE"}, {1u << 15, "CTRadioAccessTechnologyNR"},
        {1u << 17, "CTRadioAccessTechnologyLTE"},
    };
    for (auto [bits, name] : cases) EXPECT_EQ(platform::radioAccessTechnologyFromModemManager(bits), name) << bits;
    // No bits at all, or only bits without a name in the table, give no technology instead of a
    // default one. Bit 40 checks a value too large for 32 bits.
    for (uint64_t none : {uint64_t{0}, uint64_t{1}, uint64_t{1} << 18, uint64_t{1} << 40}) {
        EXPECT_EQ(platform::radioAccessTechnologyFromModemManager(none), std::nullopt) << none;
    }

    // Only modems with a usable answer appear in the result, under their own object paths. Modem 1
    // sends text, modem 2 has no such property and modem 3 has no bit set, so 0 and 4 remain.
    const std::map<std::string, DBusProperties> modems = {
        {"/m/0", {{"AccessTechnologies", uint64_t{1} << 14}}},
        {"/m/1", {{"AccessTechnologies", std::string("lte")}}},
        {"/m/2", {}},
        {"/m/3", {{"AccessTechnologies", uint64_t{0}}}},
        {"/m/4", {{"AccessTechnologies", uint64_t{1} << 4}}},
    };
    EXPECT_EQ(platform::radioAccessTechnologiesFromModems(modems),
              (std::map<std::string, std::string>{{"/m/0", "CTRadioAccessTechnologyLTE"},
                                                  {"/m/4", "CTRadioAccessTechnologyEdge"}}));
}

TEST(DeviceSignalAnswers, InterfaceStyleFromColorScheme) {
    // Dark needs exactly the unsigned number 1. The same 1 as a signed number or as text gives
    // Light, and so do unknown numbers, an empty value and no answer at all.
    const std::pair<std::optional<platform::DBusValue>, InterfaceStyle> cases[] = {
        {platform::DBusValue(uint64_t{1}), InterfaceStyle::Dark},
        {platform::DBusValue(uint64_t{2}), InterfaceStyle::Light},
        {platform::DBusValue(uint64_t{0}), InterfaceStyle::Light},
        {platform::DBusValue(uint64_t{7}), InterfaceStyle::Light},
        {platform::DBusValue(int64_t{1}), InterfaceStyle::Light},
        {platform::DBusValue(std::string("1")), InterfaceStyle::Light},
        {platform::DBusValue(std::monostate{}), InterfaceStyle::Light},
        {std::nullopt, InterfaceStyle::Light},
    };
    for (const auto& [answer, style] : cases) EXPECT_EQ(platform::interfaceStyleFromColorScheme(answer), style);
}

TEST_F(DeviceSignalsTest, SnapshotHoldsTheMachinesValues) {
    // Has to stay alive through the test: disk space is measured where the data root lies, and df
    // is asked about this same folder.
    platform::TemporaryDataRoot root;
    auto snapshot = DeviceSignals::snapshot();
    EXPECT_EQ(snapshot.machine, firstLineOf("uname -m"));
    EXPECT_EQ(snapshot.kernelRelease, firstLineOf("uname -r"));
    ASSERT_TRUE(snapshot.diskSpace.has_value());
    // With -B1 df counts in single bytes; tail drops the heading and tr the padding, which leaves
    // digits that can be compared as text.
    EXPECT_EQ(std::to_string(snapshot.diskSpace->totalBytes), firstLineOf("df -B1 --output=size '" + root.path() + "' | tail -n 1 | tr -d ' '"));
    // Other processes change the free space between two readings, so it is only checked against
    // its limits and not against df.
    EXPECT_GT(snapshot.diskSpace->freeBytes, 0u);
    EXPECT_LE(snapshot.diskSpace->freeBytes, snapshot.diskSpace->totalBytes);
    EXPECT_EQ(snapshot.trackingAuthorizationStatus, 0);  // not determined
    EXPECT_EQ(snapshot.advertisingIdentifier, "00000000-0000-0000-0000-000000000000");
}

TEST_F(DeviceSignalsTest, DiskSpaceOfADataRootNotYetMadeIsItsParentsFileSystem) {
    platform::TemporaryDataRoot root;
    std::string previous = platform::FileLocations::dataRoot();
    // Three levels of this path don't exist, so asking about the path itself would fail; the
    // answer has to come from the nearest folder that does exist.
    platform::FileLocations::setDataRoot(root.path() + "/not/made/yet");
    auto space = DeviceSignals::diskSpace();
    // The old root goes back before the first assertion, because a failed ASSERT leaves the test
    // at once and would skip this step.
    platform::FileLocations::setDataRoot(previous);
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(std::to_string(space->totalBytes), firstLineOf("df -B1 --output=size '" + root.path() + "' | tail -n 1 | tr -d ' '"));
}

TEST_F(DeviceSignalsTest, MachineWithoutBatteryModemOrDesktopAnswersUnknown) {
    // The session bus of the tests has no such services; neither does a machine without them.
    DeviceSignals::setServicesBusForTesting(platform::Bus::Session);
    auto snapshot = DeviceSignals::snapshot();
    EXPECT_EQ(snapshot.battery, (Battery{-1, BatteryState::Unknown}));
    EXPECT_EQ(snapshot.radioAccessTechnology, std::nullopt);
    EXPECT_TRUE(snapshot.serviceRadioAccessTechnologies.empty());
    EXPECT_EQ(snapshot.interfaceStyle, InterfaceStyle::Light);
}

TEST_F(DeviceSignalsTest, ReadsTheServicesRealAnswers) {
    // Without a session bus the fakes below have nowhere to register, so the test is skipped, not
    // failed.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "needs a session bus (dbus-run-session)";
    // Values are given in GLib's text form with their types, since the translation depends on
    // them: uint32 for type and state, a double for the percentage.
    FakeBusService upower("org.freedesktop.UPower",
                          {{"/org/freedesktop/UPower/devices/DisplayDevice",
                            "<interface name='org.freedesktop.UPower.Device'>"
                            "<property name='Type' type='u' access='read'/>"
                            "<property name='IsPresent' type='b' access='read'/>"
                            "<property name='Percentage' type='d' access='read'/>"
                            "<property name='State' type='u' access='read'/></interface>",
                            {{"Type", "<uint32 2>"}, {"IsPresent", "<true>"}, {"Percentage", "<87.0>"}, {"State", "<uint32 2>"}},
                            {}}});
    // Both modems come back from a single call. 16384 is bit 14 alone, which is LTE; 24 is 8 + 16,
    // bits 3 and 4, from which Edge is picked.
    FakeBusService modemManager(
        "org.freedesktop.ModemManager1",
        {{"/org/freedesktop/ModemManager1",
          "<interface name='org.freedesktop.DBus.ObjectManager'><method name='GetManagedObjects'>"
          "<arg type='a{oa{sa{sv}}}' direction='out'/></method></interface>",
          {},
          {{"GetManagedObjects",
            "({objectpath '/org/freedesktop/ModemManager1/Modem/0': "
            "{'org.freedesktop.ModemManager1.Modem': {'AccessTechnologies': <uint32 16384>}}, "
            "objectpath '/org/freedesktop/ModemManager1/Modem/1': "
            "{'org.freedesktop.ModemManager1.Modem': {'AccessTechnologies': <uint32 24>}}},)"}}}});
    // The reply is a variant holding the unsigned number 1, the one value that means Dark.
    FakeBusService portal("org.freedesktop.portal.Desktop",
                          {{"/org/freedesktop/portal/desktop",
                            "<interface name='org.freedesktop.portal.Settings'><method name='ReadOne'>"
                            "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
                            "<arg type='v' direction='out'/></method></interface>",
                            {},
                            {{"ReadOne", "(<uint32 1>,)"}}}});
    // If a fake failed to get its name, the snapshot would hold "unknown" values, and the checks
    // below would point at the wrong cause.
    ASSERT_TRUE(upower.owned() && modemManager.owned() && portal.owned());
    // The fakes live on the session bus, so the lookups have to be pointed there before the
    // snapshot is taken.
    DeviceSignals::setServicesBusForTesting(platform::Bus::Session);

    auto snapshot = DeviceSignals::snapshot();
    // 87.0 percent becomes 0.87, and state 2 becomes Unplugged.
    EXPECT_EQ(snapshot.battery, (Battery{0.87f, BatteryState::Unplugged}));
    EXPECT_EQ(snapshot.radioAccessTechnology, "CTRadioAccessTechnologyLTE");
    EXPECT_EQ(snapshot.serviceRadioAccessTechnologies,
              (std::map<std::string, std::string>{
                  {"/org/freedesktop/ModemManager1/Modem/0", "CTRadioAccessTechnologyLTE"},
                  {"/org/freedesktop/ModemManager1/Modem/1", "CTRadioAccessTechnologyEdge"}}));
    EXPECT_EQ(snapshot.interfaceStyle, InterfaceStyle::Dark);
}

TEST_F(DeviceSignalsTest, StandInsAnswerInsteadOfTheMachine) {
    platform::DeviceSignalOverrides overrides;
    overrides.machine = "iPhone15,2";
    overrides.kernelRelease = "23.1.0";
    overrides.diskSpace = platform::DiskSpace{128000000000, 64000000000};
    overrides.battery = Battery{0.5f, BatteryState::Full};
    // An optional within an optional: the outer one says that the value is overridden, the inner
    // one is the answer itself. A plain empty optional would mean "not overridden" and let the
    // machine answer.
    overrides.radioAccessTechnology = std::optional<std::string>("CTRadioAccessTechnologyLTE");
    overrides.serviceRadioAccessTechnologies = std::map<std::string, std::string>{{"0000000100000001", "CTRadioAccessTechnologyLTE"}};
    overrides.interfaceStyle = InterfaceStyle::Dark;
    overrides.otherAudioPlaying = true;
    overrides.outputVolume = 0.25f;
    DeviceSignals::setOverridesForTesting(overrides);

    auto snapshot = DeviceSignals::snapshot();
    EXPECT_EQ(snapshot.machine, "iPhone15,2");
    EXPECT_EQ(snapshot.kernelRelease, "23.1.0");
    EXPECT_EQ(snapshot.diskSpace, (platform::DiskSpace{128000000000, 64000000000}));
    EXPECT_EQ(snapshot.battery, (Battery{0.5f, BatteryState::Full}));
    EXPECT_EQ(snapshot.radioAccessTechnology, "CTRadioAccessTechnologyLTE");
    EXPECT_EQ(snapshot.serviceRadioAccessTechnologies,
              (std::map<std::string, std::string>{{"0000000100000001", "CTRadioAccessTechnologyLTE"}}));
    EXPECT_EQ(snapshot.interfaceStyle, InterfaceStyle::Dark);
    EXPECT_TRUE(snapshot.otherAudioPlaying);
    EXPECT_EQ(snapshot.outputVolume, 0.25f);

    // No modem, set explicitly.
    overrides.radioAccessTechnology = std::optional<std::string>();
    // The overrides are handed over again, and the outer optional now holds an empty inner one, so
    // the answer is "no technology" whatever modem the machine has.
    DeviceSignals::setOverridesForTesting(overrides);
    EXPECT_EQ(DeviceSignals::radioAccessTechnology(), std::nullopt);

    // After the reset the machine name comes from the system again, which shows that no override
    // outlives it.
    DeviceSignals::resetForTesting();
    EXPECT_EQ(DeviceSignals::machine(), firstLineOf("uname -m"));
}

TEST_F(DeviceSignalsTest, AdvertisingIdentifierFollowsTheTrackingAuthorization) {
    // Set once for the whole test: only the status changes below, so any difference in the
    // reported identifier comes from the authorization.
    platform::ASIdentifierManager::setIdentifierForTesting("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    using Status = platform::ATTrackingManagerAuthorizationStatus;
    const std::pair<Status, const char*> cases[] = {
        {Status::NotDetermined, "00000000-0000-0000-0000-000000000000"},
        {Status::Restricted, "00000000-0000-0000-0000-000000000000"},
        {Status::Denied, "00000000-0000-0000-0000-000000000000"},
        {Status::Authorized, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
    };
    for (auto [status, identifier] : cases) {
        // The status may change at any time, and the very next snapshot has to follow it, so the
        // identifier can't be kept from an earlier reading.
        platform::ATTrackingManager::setTrackingAuthorizationStatus(status);
        auto snapshot = DeviceSignals::snapshot();
        EXPECT_EQ(snapshot.advertisingIdentifier, identifier);
        EXPECT_EQ(snapshot.trackingAuthorizationStatus, static_cast<long>(status));
        EXPECT_EQ(platform::ASIdentifierManager::isAdvertisingTrackingEnabled(), status == Status::Authorized);
    }
    // Before the manager existed, the identifier was released.
    platform::ATTrackingManager::setAvailable(false);
    auto snapshot = DeviceSignals::snapshot();
    EXPECT_EQ(snapshot.advertisingIdentifier, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // -1 lies outside the statuses checked above and tells "no such manager" apart from "not
    // determined", which is 0.
    EXPECT_EQ(snapshot.trackingAuthorizationStatus, -1);
}

}  // namespace

namespace {

using soundtest::PrivateSoundServer;
using soundtest::SoundServerAddress;

TEST_F(DeviceSignalsTest, WithoutASoundServerNoOtherAudioAndNoVolume) {
    SoundServerAddress none("unix:/nonexistent/sonvale-test-sound-server");
    // The query itself reports a failure as no value. The snapshot turns that into "nothing else
    // is playing" and an absent volume, not a volume of 0, which would read as muted.
    EXPECT_FALSE(platform::SoundServer::query().has_value());
    auto snapshot = DeviceSignals::snapshot();
    EXPECT_FALSE(snapshot.otherAudioPlaying);
    EXPECT_EQ(snapshot.outputVolume, std::nullopt);
}

TEST_F(DeviceSignalsTest, ReadsTheSoundServersStreamsAndVolume) {
    if (!soundtest::soundServerInstalled()) {
        GTEST_SKIP() << "needs the sound server (pulseaudio) and its tools";
    }
    PrivateSoundServer server;
    ASSERT_TRUE(server.started());
    SoundServerAddress address(server.address());
    // Sets a known volume on the sink named silent, so that 50% can be expected back as exactly
    // 0.5.
    ASSERT_TRUE(server.run("pactl set-sink-volume silent 50%"));

    auto quiet = platform::SoundServer::query();
    ASSERT_TRUE(quiet.has_value());
    // Checked before the player starts; otherwise a stream found later would not prove that the
    // player caused it.
    EXPECT_FALSE(quiet->otherStreamsPlaying);
    EXPECT_EQ(quiet->outputVolume, 0.5f);

    server.startPlayer();
    // The player's stream appears once the other process has connected; bounded.
    bool playing = false;
    // Stops at the first query that sees the stream and gives up after 500, so a player that never
    // connects fails the test instead of hanging it. A query without an answer counts as "not
    // yet".
    for (int attempt = 0; attempt < 500 && !playing; ++attempt) {
        auto state = platform::SoundServer::query();
        playing = state && state->otherStreamsPlaying;
    }
    EXPECT_TRUE(playing);
    // The same facts read through DeviceSignals, which has to agree with the direct query.
    EXPECT_TRUE(DeviceSignals::otherAudioPlaying());
    EXPECT_EQ(DeviceSignals::outputVolume(), 0.5f);
}

// A sound server that takes connections and never answers.
class StuckSoundServer {
public:
    // Binds and listens but does not accept. The kernel still completes connections into the
    // waiting queue of 4, so a client gets through and then waits for a reply that does not come.
    // That differs from the missing socket above, where connecting fails at once.
    StuckSoundServer() {
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        // False if either step fails; the test checks it first, since a socket nobody can reach
        // would exercise a refused connection and not a silent server.
        listening_ = bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(socket_, 4) == 0;
    }
    ~StuckSoundServer() {
        close(socket_);
        // Closing a Unix socket leaves its file in the folder, so the file is removed separately.
        unlink(path_.c_str());
    }
    bool listening() const { return listening_; }
    std::string address() const { return "unix:" + path_; }

private:
    // The order of these members matters: path_ is built from root_, so root_ has to be declared
    // first. It also outlives path_, as members are destroyed in reverse order.
    platform::TemporaryDataRoot root_;
    std::string path_ = root_.path() + "/native";
    int socket_ = -1;
    bool listening_ = false;
};

// Ad requests read the audio signals on the main thread: a server that stops answering costs them
// a tenth of a second, not the question's whole time-out, and its last answer still holds.
TEST_F(DeviceSignalsTest, AStuckSoundServerLeavesTheLastAnswer) {
    if (!soundtest::soundServerInstalled()) {
        GTEST_SKIP() << "needs the sound server (pulseaudio) and its tools";
    }
    PrivateSoundServer server;
    ASSERT_TRUE(server.started());
    {
        // The inner block ends this address's lifetime before the one for the stuck server is
        // created, so the two don't overlap.
        SoundServerAddress address(server.address());
        ASSERT_TRUE(server.run("pactl set-sink-volume silent 50%"));
        // This successful query supplies the answer that the end of the test relies on: volume 0.5
        // and no other stream.
        auto answer = platform::SoundServer::query();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->outputVolume, 0.5f);
    }
    StuckSoundServer stuck;
    ASSERT_TRUE(stuck.listening());
    SoundServerAddress address(stuck.address());
    // The stuck server sends nothing, so 0.5 can only be the value remembered from the first
    // server. Without that memory the volume would be absent, as it is when no server exists.
    EXPECT_EQ(DeviceSignals::outputVolume(), 0.5f);
    EXPECT_FALSE(DeviceSignals::otherAudioPlaying());
}

}  // namespace
