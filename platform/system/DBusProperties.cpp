/*
 * Makes blocking D-Bus calls through GIO and copies the replies into plain C++ values. Each public
 * function passes its arguments to call, converts the single value that comes back with toValue or
 * toProperties, and then releases it. Failures are not told apart: an unreachable bus, an error
 * reply, a time-out and a reply of an unexpected type all end as nullopt.
 */
#include "platform/system/DBusProperties.h"

#include <cstdlib>
#include <gio/gio.h>

namespace platform {
namespace {

constexpr int kTimeoutMilliseconds = 1000;

// Returns a reference that the caller must release, or nullptr when there is no bus to talk to.
GDBusConnection* connection(Bus bus) {
    if (bus == Bus::Session && std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return nullptr;
    // The connection is the process's shared one for that bus; it stays open for the process.
    GError* error = nullptr;
    GDBusConnection* c = g_bus_get_sync(bus == Bus::System ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, &error);
    // The error's details are dropped; the null connection alone tells call that this failed.
    if (error != nullptr) g_error_free(error);
    return c;
}

// The single value of the reply, or nullptr.
GVariant* call(const DBusObjectAddress& object, const char* interface, const char* method, GVariant* arguments,
               const char* replyType) {
    GDBusConnection* c = connection(object.bus);
    if (c == nullptr) {
        // g_variant_new returns a floating reference, which the D-Bus call would have consumed. As
        // no call is made here, it is sunk into an ordinary reference and dropped, or it would
        // leak.
        if (arguments != nullptr) g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    GError* error = nullptr;
    // GIO consumes the arguments and fails the call when the reply does not have replyType. The
    // fixed format strings used later to iterate over the reply depend on that check. A service
    // that is not running is not started for the question.
    GVariant* reply = g_dbus_connection_call_sync(c, object.service.c_str(), object.path.c_str(), interface, method,
                                                  arguments, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  kTimeoutMilliseconds, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    g_object_unref(c);
    if (reply == nullptr) return nullptr;
    // Every reply used here is a tuple of one value.
    GVariant* only = g_variant_get_child_value(reply, 0);
    // The child holds its own reference, so it outlives the reply; whoever called this function
    // must release it.
    g_variant_unref(reply);
    return only;
}

// Borrows value and leaves its reference count unchanged. Integers are widened by sign, so a
// reader asks for one type per sign: a byte 2 and a uint32 2 both become the uint64 2, while an
// int16 -2 becomes the int64 -2.
DBusValue toValue(GVariant* value) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        DBusValue result = toValue(inner);
        g_variant_unref(inner);
        return result;
    }
    const GVariantType* type = g_variant_get_type(value);
    // gboolean is a plain int, so the cast is what selects the bool alternative.
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)) return static_cast<bool>(g_variant_get_boolean(value));
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BYTE)) return static_cast<std::uint64_t>(g_variant_get_byte(value));
    if (g_variant_type_equal(type, G_VARIANT_TYPE_INT16)) return static_cast<std::int64_t>(g_variant_get_int16(value));
    if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT16)) return static_cast<std::uint64_t>(g_variant_get_uint16(value));
    if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32)) return static_cast<std::int64_t>(g_variant_get_int32(value));
    if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT32)) return static_cast<std::uint64_t>(g_variant_get_uint32(value));
    if (g_variant_type_equal(type, G_VARIANT_TYPE_INT64)) return static_cast<std::int64_t>(g_variant_get_int64(value));
    if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT64)) return static_cast<std::uint64_t>(g_variant_get_uint64(value));
    if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE)) return g_variant_get_double(value);
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING) || g_variant_type_equal(type, G_VARIANT_TYPE_OBJECT_PATH)) {
        return std::string(g_variant_get_string(value, nullptr));
    }
    return std::monostate{};
}

// An a{sv} dictionary.
DBusProperties toProperties(GVariant* dictionary) {
    DBusProperties properties;
    GVariantIter iter;
    g_variant_iter_init(&iter, dictionary);
    const char* key = nullptr;
    GVariant* value = nullptr;
    // "&s" lends the key out of the dictionary, so only the value has to be released. The map
    // copies the key, and if a key came twice the later value would stay.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        properties[key] = toValue(value);
        g_variant_unref(value);
    }
    return properties;
}

}  // namespace

std::optional<DBusProperties> dbusGetAllProperties(const DBusObjectAddress& object) {
    GVariant* dictionary = call(object, "org.freedesktop.DBus.Properties", "GetAll",
                                g_variant_new("(s)", object.interface.c_str()), "(a{sv})");
    if (dictionary == nullptr) return std::nullopt;
    DBusProperties properties = toProperties(dictionary);
    g_variant_unref(dictionary);
    return properties;
}

std::optional<std::map<std::string, DBusProperties>> dbusManagedObjects(const DBusObjectAddress& object) {
    // The reply nests three levels: object path, then interface name, then property name with its
    // value.
    GVariant* all = call(object, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr, "(a{oa{sa{sv}}})");
    if (all == nullptr) return std::nullopt;
    std::map<std::string, DBusProperties> objects;
    GVariantIter objectIter;
    g_variant_iter_init(&objectIter, all);
    const char* path = nullptr;
    GVariant* interfaces = nullptr;
    // "&o" borrows the path, while "@a{sa{sv}}" hands over a new reference to the interfaces,
    // released at the end of each pass.
    while (g_variant_iter_next(&objectIter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
        // An object without the interface is left out. The result can therefore be an empty map,
        // which means the manager answered but had no such object, whereas nullopt means the call
        // failed.
        GVariant* properties = g_variant_lookup_value(interfaces, object.interface.c_str(), G_VARIANT_TYPE("a{sv}"));
        if (properties != nullptr) {
            objects[path] = toProperties(properties);
            g_variant_unref(properties);
        }
        g_variant_unref(interfaces);
    }
    g_variant_unref(all);
    return objects;
}

std::optional<DBusValue> dbusCallWithTwoStrings(const DBusObjectAddress& object, const std::string& method,
                                                const std::string& first, const std::string& second) {
    GVariant* value = call(object, object.interface.c_str(), method.c_str(),
                           g_variant_new("(ss)", first.c_str(), second.c_str()), "(v)");
    if (value == nullptr) return std::nullopt;
    // call has removed the tuple, and toValue removes the variant inside it. A value of a type
    // that toValue does not map gives monostate here, not nullopt.
    DBusValue result = toValue(value);
    g_variant_unref(value);
    return result;
}

}  // namespace platform
