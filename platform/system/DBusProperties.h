#pragma once
// Reads properties of services on the system and session buses, in plain C++ values: the device
// signals ask UPower, ModemManager and the desktop portal through these calls, and their answers
// are interpreted by code that never sees a bus type.
//
// Every call is synchronous with a short time-out and may run on any thread. A missing bus,
// service, object or property is an empty answer, never an error the caller has to handle: the
// machine simply does not have it. The session bus is used only when DBUS_SESSION_BUS_ADDRESS
// names one (no bus is launched on demand).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace platform {

enum class Bus { System, Session };

// A property's value; containers and other types come out as monostate. Nested variants are
// unwrapped to what they hold.
using DBusValue = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string>;
using DBusProperties = std::map<std::string, DBusValue>;

struct DBusObjectAddress {
    Bus bus;
    std::string service;
    std::string path;
    std::string interface;
};


// Every property of the interface (org.freedesktop.DBus.Properties.GetAll).
std::optional<DBusProperties> dbusGetAllProperties(const DBusObjectAddress& object);
// For each object below the manager at object.path that has object.interface, that interface's
// properties (org.freedesktop.DBus.ObjectManager.GetManagedObjects), keyed by object path.
std::optional<std::map<std::string, DBusProperties>> dbusManagedObjects(const DBusObjectAddress& object);
// A method that takes two strings and answers one variant (the desktop portal's settings).
std::optional<DBusValue> dbusCallWithTwoStrings(const DBusObjectAddress& object, const std::string& method,
                                                const std::string& first, const std::string& second);

}  // namespace platform
