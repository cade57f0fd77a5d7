/*
 * Answers each device signal from the test overrides when the matching field is set, and otherwise
 * from the kernel, the file system, D-Bus or the sound server. The overrides and the choice of bus
 * sit in one process-wide state behind a mutex, and readers take copies, so the lock is not held
 * while a service is asked. snapshot() fills its fields one after another through the same
 * functions and shares an answer where two fields depend on it.
 */
#include "platform/system/DeviceSignals.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <sys/statvfs.h>
#include <sys/utsname.h>

#include "platform/device/ASIdentifierManager.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/foundation/FileLocations.h"
#include "platform/system/SoundServer.h"

namespace platform {
namespace {

// The mutex guards both fields below it; readers go through overrides() and servicesBus(), which
// lock it.
struct State {
    std::mutex mutex;
    DeviceSignalOverrides overrides;
    Bus servicesBus = Bus::System;
};

State& state() {
    // Allocated once and never deleted, so a thread that still asks during process exit finds a
    // live mutex.
    static State* s = new State();
    return *s;
}

// Returns a copy, so the caller can read it without the lock while a test replaces the stored set.
DeviceSignalOverrides overrides() {
    std::lock_guard lock(state().mutex);
    return state().overrides;
}

Bus servicesBus() {
    std::lock_guard lock(state().mutex);
    return state().servicesBus;
}

struct SoundValues {
    bool otherAudioPlaying = false;
    std::optional<float> outputVolume;
};

// Both values from one answer of the sound server, asked only when a stand-in does not answer.
// Ad requests ask on the main thread: a stuck server must not hold it for its whole time-out.
SoundValues soundValues(const DeviceSignalOverrides& set) {
    std::optional<SoundServerState> sound;
    // These tests ask whether a field is set, not what it holds: an override of false or 0 still
    // counts. One missing field is enough to ask the server.
    if (!set.otherAudioPlaying || !set.outputVolume) sound = SoundServer::latest();
    SoundValues values;
    // The argument of value_or is evaluated even when the override is set, so the check of sound
    // must come first to keep an empty optional from being dereferenced. No answer counts as no
    // other audio.
    values.otherAudioPlaying = set.otherAudioPlaying.value_or(sound && sound->otherStreamsPlaying);
    if (set.outputVolume) values.outputVolume = set.outputVolume;
    else if (sound) values.outputVolume = sound->outputVolume;
    return values;
}

// The map is sorted by object path as text, so the first modem is the smallest string: a path
// ending in "/10" comes before one ending in "/2". A set override wins even when it holds nullopt,
// which stands for no modem.
std::optional<std::string> currentTechnology(const DeviceSignalOverrides& set,
                                             const std::map<std::string, std::string>& services) {
    if (set.radioAccessTechnology) return *set.radioAccessTechnology;
    if (services.empty()) return std::nullopt;
    return services.begin()->second;
}

// The names start zeroed, so a failing uname yields empty strings instead of garbage.
utsname kernelNames() {
    utsname names{};
    uname(&names);
    return names;
}

}  // namespace

std::string DeviceSignals::machine() {
    if (auto value = overrides().machine) return *value;
    return kernelNames().machine;
}

std::string DeviceSignals::kernelRelease() {
    if (auto value = overrides().kernelRelease) return *value;
    return kernelNames().release;
}

std::optional<DiskSpace> DeviceSignals::diskSpace() {
    if (auto value = overrides().diskSpace) return *value;
    // The data root may not have been made yet; its file system is then its nearest existing
    // ancestor's.
    std::filesystem::path path = FileLocations::dataRoot();
    // The struct keyword is required, because the function of the same name hides the type.
    struct statvfs fs{};
    // With only /a existing, /a/b/c is tried first, then /a/b, then /a, which answers. Only a
    // missing path climbs; another error, such as denied permission, gives nullopt. The check for
    // a relative part ends the loop at "/", whose parent is itself.
    while (statvfs(path.c_str(), &fs) != 0) {
        if (errno != ENOENT || !path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
    // Free space as an unprivileged process can use it, like the phone's.
    return DiskSpace{static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize,
                     static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize};
}

Battery DeviceSignals::battery() {
    if (auto value = overrides().battery) return *value;
    auto properties = dbusGetAllProperties({servicesBus(), "org.freedesktop.UPower",
                                            "/org/freedesktop/UPower/devices/DisplayDevice",
                                            "org.freedesktop.UPower.Device"});
    // A failed call gives the default Battery, level -1 and state Unknown, the same as having no
    // battery.
    return properties ? batteryFromUPower(*properties) : Battery{};
}

std::map<std::string, std::string> DeviceSignals::serviceRadioAccessTechnologies() {
    if (auto value = overrides().serviceRadioAccessTechnologies) return *value;
    auto modems = dbusManagedObjects({servicesBus(), "org.freedesktop.ModemManager1", "/org/freedesktop/ModemManager1",
                                      "org.freedesktop.ModemManager1.Modem"});
    return modems ? radioAccessTechnologiesFromModems(*modems) : std::map<std::string, std::string>{};
}

std::optional<std::string> DeviceSignals::radioAccessTechnology() {
    DeviceSignalOverrides set = overrides();
    // currentTechnology makes this check too, but its argument would be computed first; returning
    // here avoids a blocking question to ModemManager.
    if (set.radioAccessTechnology) return *set.radioAccessTechnology;
    return currentTechnology(set, serviceRadioAccessTechnologies());
}

InterfaceStyle DeviceSignals::interfaceStyle() {
    if (auto value = overrides().interfaceStyle) return *value;
    // The bus is fixed to the session bus, so setServicesBusForTesting does not redirect this
    // call.
    return interfaceStyleFromColorScheme(dbusCallWithTwoStrings(
        {Bus::Session, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
         "org.freedesktop.portal.Settings"},
        "ReadOne", "org.freedesktop.appearance", "color-scheme"));
}

bool DeviceSignals::otherAudioPlaying() { return soundValues(overrides()).otherAudioPlaying; }

std::optional<float> DeviceSignals::outputVolume() { return soundValues(overrides()).outputVolume; }

// Not atomic: the overrides are copied anew for several fields, so a change made meanwhile can
// show in some and not in others. Without overrides the three bus questions run in sequence and
// their waits add up.
DeviceSignalSnapshot DeviceSignals::snapshot() {
    DeviceSignalSnapshot snapshot;
    snapshot.machine = machine();
    snapshot.kernelRelease = kernelRelease();
    snapshot.diskSpace = diskSpace();
    snapshot.battery = battery();
    snapshot.serviceRadioAccessTechnologies = serviceRadioAccessTechnologies();
    DeviceSignalOverrides set = overrides();
    // Derived from the map just stored, so ModemManager is asked once and the two fields agree.
    snapshot.radioAccessTechnology = currentTechnology(set, snapshot.serviceRadioAccessTechnologies);
    snapshot.interfaceStyle = interfaceStyle();
    // One call fills both sound fields, so they come from the same answer.
    SoundValues sound = soundValues(set);
    snapshot.otherAudioPlaying = sound.otherAudioPlaying;
    snapshot.outputVolume = sound.outputVolume;
    snapshot.advertisingIdentifier = ASIdentifierManager::advertisingIdentifier();
    snapshot.trackingAuthorizationStatus = ATTrackingManager::isAvailable()
                                               ? static_cast<long>(ATTrackingManager::trackingAuthorizationStatus())
                                               : -1;
    return snapshot;
}

// Replaces the whole set: a field left empty in the new value goes back to the machine's answer
// even if an earlier call had set it.
void DeviceSignals::setOverridesForTesting(DeviceSignalOverrides value) {
    std::lock_guard lock(state().mutex);
    state().overrides = std::move(value);
}

void DeviceSignals::setServicesBusForTesting(Bus bus) {
    std::lock_guard lock(state().mutex);
    state().servicesBus = bus;
}

void DeviceSignals::resetForTesting() {
    std::lock_guard lock(state().mutex);
    state().overrides = {};
    state().servicesBus = Bus::System;
    // Runs with the state's mutex held. That mutex is not recursive, so the called function must
    // not come back to a DeviceSignals function that locks it.
    SoundServer::forgetForTesting();
}

}  // namespace platform
