#pragma once
// The machine's facts that the phone's device, battery, telephony, interface and audio signals
// stand for, read from their Linux sources at each call:
//
//   machine            uname's hardware name ("x86_64"), the phone's "submodel"
//   kernelRelease      uname's release; the system version the phone code sees is UIDevice's
//                      emulated one, never this
//   diskSpace          statvfs of the data root (FileLocations)
//   battery            UPower's display device on the system bus; unknown without a battery
//   radio access       ModemManager on the system bus; none without a modem
//   interfaceStyle     the desktop portal's colour-scheme setting on the session bus; light when
//                      there is no answer
//   otherAudioPlaying  another client's stream playing on the sound server
//   outputVolume       the sound server's default output volume, 0…1 (both from its latest
//                      answer: a tenth of a second's wait at most, see SoundServer::latest)
//   advertising        the advertising identifier and the tracking-authorization status
//
// Each value has a stand-in that tests set (setOverridesForTesting); a set field answers instead
// of the machine until resetForTesting. Tests can also send the system-bus questions to the
// session bus (setServicesBusForTesting) and answer them with a fake service there.
//
// Thread-safe; the bus questions block for at most about a second each, so callers keep them
// off the main thread or behind a cache.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/system/DeviceSignalAnswers.h"

namespace platform {

struct DiskSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;

    bool operator==(const DiskSpace&) const = default;
};

struct DeviceSignalOverrides {
    std::optional<std::string> machine;
    std::optional<std::string> kernelRelease;
    std::optional<DiskSpace> diskSpace;
    std::optional<Battery> battery;
    // The current technology (nullopt inside: no modem) and the technology of each service.
    std::optional<std::optional<std::string>> radioAccessTechnology;
    std::optional<std::map<std::string, std::string>> serviceRadioAccessTechnologies;
    std::optional<InterfaceStyle> interfaceStyle;
    std::optional<bool> otherAudioPlaying;
    std::optional<float> outputVolume;
};

struct DeviceSignalSnapshot {
    std::string machine;
    std::string kernelRelease;
    std::optional<DiskSpace> diskSpace;
    Battery battery;
    std::optional<std::string> radioAccessTechnology;
    std::map<std::string, std::string> serviceRadioAccessTechnologies;
    InterfaceStyle interfaceStyle = InterfaceStyle::Light;
    bool otherAudioPlaying = false;
    std::optional<float> outputVolume;  // nullopt without a sound server
    std::string advertisingIdentifier;
    long trackingAuthorizationStatus = -1;  // 0…3, -1 when the manager is unavailable
};

class DeviceSignals {
public:
    static std::string machine();
    static std::string kernelRelease();
    // nullopt when the data root's file system cannot be asked.
    static std::optional<DiskSpace> diskSpace();
    static Battery battery();
    // The first modem's technology.
    static std::optional<std::string> radioAccessTechnology();
    static std::map<std::string, std::string> serviceRadioAccessTechnologies();
    static InterfaceStyle interfaceStyle();
    static bool otherAudioPlaying();
    static std::optional<float> outputVolume();

    static DeviceSignalSnapshot snapshot();

    static void setOverridesForTesting(DeviceSignalOverrides overrides);
    static void setServicesBusForTesting(Bus bus);
    // No overrides; the system's services on the system bus.
    static void resetForTesting();
};

}  // namespace platform
