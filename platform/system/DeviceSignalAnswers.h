#pragma once
// How the answers of the machine's services become the phone's device signals. Each function
// takes what a service said, checks it and gives the phone's value, or the phone's "unknown"
// when the answer is missing, of the wrong type or out of range.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/system/DBusProperties.h"

namespace platform {

enum class BatteryState : long { Unknown = 0, Unplugged = 1, Charging = 2, Full = 3 };

struct Battery {
    float level = -1;  // 0…1, -1 when unknown
    BatteryState state = BatteryState::Unknown;

    bool operator==(const Battery&) const = default;
};

enum class InterfaceStyle : long { Unspecified = 0, Light = 1, Dark = 2 };

// UPower's display device (org.freedesktop.UPower.Device): a present battery's Percentage and
// State; anything else, a machine without a battery included, is unknown.
Battery batteryFromUPower(const DBusProperties& displayDevice);

// ModemManager's AccessTechnologies bit mask of one modem, as the phone's radio access
// technology text ("CTRadioAccessTechnologyLTE"); the most advanced technology set wins.
std::optional<std::string> radioAccessTechnologyFromModemManager(std::uint64_t accessTechnologies);
// Each modem's technology (org.freedesktop.ModemManager1.Modem properties by object path), keyed
// by the modem's object path; modems without a known technology are left out.
std::map<std::string, std::string> radioAccessTechnologiesFromModems(const std::map<std::string, DBusProperties>& modems);

// The desktop's "color-scheme" setting (org.freedesktop.appearance): 1 prefers dark, anything
// else (no preference, light, a missing or malformed answer) is light.
InterfaceStyle interfaceStyleFromColorScheme(const std::optional<DBusValue>& colorScheme);

}  // namespace platform
