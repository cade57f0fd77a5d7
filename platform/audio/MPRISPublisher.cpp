/*
 * Shows the application as an MPRIS player on the D-Bus session bus. ensurePublished() queues
 * publish(), which connects, registers the object, starts observing and then asks for the bus
 * name. Desktop reads go through onGetProperty() to property(), which builds each answer from the
 * current Now Playing and command state; changes on that side go out through emitChanged(), which
 * uses the same property(). Play, pause and toggle calls are sent on to the remote command center.
 */
#include "platform/audio/MPRISPublisher.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/audio/MPNowPlayingInfoCenter.h"
#include "platform/audio/MPRemoteCommandCenter.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/FileLocations.h"

namespace platform {
namespace {

// The path and both interface names are fixed by the MPRIS specification; desktops look for
// exactly these.
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// GLib dispatches by this description, so it must agree with property(): a property listed here
// needs a branch there that returns the same type, such as a 64-bit integer for "x" or a double
// for "d".
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)XML";

// The process-wide state of the publication. mutex guards trackNumber, artworkPath and
// artworkHash; owned is atomic because GLib's name callbacks set it while other threads may read
// it. connection is set in publish() before the observers that use it are added.
struct Publisher {
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* introspection = nullptr;
    std::atomic<bool> owned{false};
    uint64_t trackNumber = 0;
    std::mutex mutex;
    std::string artworkPath;
    size_t artworkHash = 0;
    std::vector<KeyValueObservation> observations;
};

// Created on first use and not freed, so observers and bus callbacks that run late in the process
// still find it.
Publisher& publisher() {
    static auto* p = new Publisher;
    return *p;
}

const char* playbackStatus() {
    // MPRIS knows three statuses only, so an interruption counts as paused, and Unknown is shown
    // as stopped until a player starts.
    switch (MPNowPlayingInfoCenter::defaultCenter()->playbackState()) {
        case MPNowPlayingPlaybackState::Playing:
            return "Playing";
        case MPNowPlayingPlaybackState::Paused:
        case MPNowPlayingPlaybackState::Interrupted:
            return "Paused";
        default:
            return "Stopped";
    }
}

// Writes the artwork once per distinct image; returns its file URL, or "" without artwork.
std::string artworkURL() {
    auto artwork = MPNowPlayingInfoCenter::defaultCenter()->artwork();
    if (!artwork) return {};
    // The handler is application code, so it runs before the lock is taken.
    const Value::Data bytes = artwork->imageWithSize(artwork->bounds());
    if (bytes.empty()) return {};
    const size_t hash = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Publisher& p = publisher();
    std::lock_guard lock(p.mutex);
    // The test for an empty path covers the first image, whose hash could happen to equal the
    // initial 0.
    if (hash != p.artworkHash || p.artworkPath.empty()) {
        const std::filesystem::path folder = std::filesystem::path(FileLocations::cachesDirectory()) / "NowPlaying";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // The hash in the name gives a new image a new URL, so a desktop that caches by URL loads
        // it again.
        const std::filesystem::path file = folder / ("artwork-" + std::to_string(hash));
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Returns before the path and hash are updated, so the next call tries again and the
        // earlier file stays in place.
        if (!out) return {};
        if (!p.artworkPath.empty() && p.artworkPath != file.string()) std::filesystem::remove(p.artworkPath, ec);
        p.artworkPath = file.string();
        p.artworkHash = hash;
    }
    // Turns the path into an escaped file URL; the result is null on failure and otherwise belongs
    // to the caller, hence g_free().
    gchar* uri = g_filename_to_uri(p.artworkPath.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

GVariant* metadata() {
    auto center = MPNowPlayingInfoCenter::defaultCenter();
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    uint64_t track;
    {
        // The lock ends with this block because artworkURL() below takes the same mutex, which is
        // not recursive.
        std::lock_guard lock(publisher().mutex);
        track = publisher().trackNumber;
    }
    // MPRIS wants the track id to be an object path. The number goes up each time the info is
    // replaced, so after the third change the path ends in 3 and clients can tell it from the one
    // before.
    const std::string trackId = "/org/sonvale/track/" + std::to_string(track);
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(trackId.c_str()));
    // Absent entries are left out of the dictionary instead of being sent empty.
    if (auto title = center->stringForKey(MPMediaItemPropertyTitle))
        g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(title->c_str()));
    if (auto artist = center->stringForKey(MPMediaItemPropertyArtist)) {
        // xesam:artist is a list of strings, so the one artist is sent as a list of length 1.
        const gchar* artists[] = {artist->c_str(), nullptr};
        g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
    }
    if (const std::string art = artworkURL(); !art.empty())
        g_variant_builder_add(&builder, "{sv}", "mpris:artUrl", g_variant_new_string(art.c_str()));
    return g_variant_builder_end(&builder);
}

bool canPlay() {
    auto& commands = MPRemoteCommandCenter::shared();
    // The toggle command can start playback as well as stop it, so it alone makes both CanPlay and
    // CanPause true.
    return commands.playCommand().isEnabled() || commands.togglePlayPauseCommand().isEnabled();
}

bool canPause() {
    auto& commands = MPRemoteCommandCenter::shared();
    return commands.pauseCommand().isEnabled() || commands.togglePlayPauseCommand().isEnabled();
}

// Returns a new floating value, which the caller's builder or GLib takes over, or null for a name
// it does not know. Whatever is not the root interface is treated as the player interface.
GVariant* property(const char* interface, const char* name) {
    const std::string n = name;
    if (g_strcmp0(interface, kRootInterface) == 0) {
        if (n == "CanQuit" || n == "CanRaise" || n == "HasTrackList") return g_variant_new_boolean(false);
        if (n == "Identity") return g_variant_new_string("Sonvale");
        if (n == "SupportedUriSchemes" || n == "SupportedMimeTypes") return g_variant_new_strv(nullptr, 0);
        return nullptr;
    }
    if (n == "PlaybackStatus") return g_variant_new_string(playbackStatus());
    // Equal minimum and maximum rates tell clients that the speed cannot be changed.
    if (n == "Rate" || n == "MinimumRate" || n == "MaximumRate" || n == "Volume") return g_variant_new_double(1.0);
    if (n == "Metadata") return metadata();
    if (n == "Position") return g_variant_new_int64(0);
    if (n == "CanPlay") return g_variant_new_boolean(canPlay());
    if (n == "CanPause") return g_variant_new_boolean(canPause());
    if (n == "CanControl") return g_variant_new_boolean(true);
    if (n == "CanGoNext" || n == "CanGoPrevious" || n == "CanSeek") return g_variant_new_boolean(false);
    return nullptr;
}

// Sends PropertiesChanged with the values as they are now. The names must be ones property() knows
// for the player interface, because a null value cannot be added to the dictionary.
void emitChanged(std::initializer_list<const char*> names) {
    Publisher& p = publisher();
    // Before the name is acquired no client knows the player; one that finds it later reads the
    // properties itself.
    if (!p.connection || !p.owned) return;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    for (const char* name : names) g_variant_builder_add(&changed, "{sv}", name, property(kPlayerInterface, name));
    // The null destination makes this a broadcast. Building the message consumes the changed
    // builder, and the null after it stands for an empty list of invalidated properties.
    g_dbus_connection_emit_signal(p.connection, nullptr, kObjectPath, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", kPlayerInterface, &changed, nullptr), nullptr);
}

void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                  GVariant*, GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(interface, kPlayerInterface) == 0) {
        auto& commands = MPRemoteCommandCenter::shared();
        // MPRIS methods have no failure of their own: a command the application refuses has no effect.
        if (g_strcmp0(method, "PlayPause") == 0) commands.togglePlayPauseCommand().send();
        else if (g_strcmp0(method, "Play") == 0) commands.playCommand().send();
        else if (g_strcmp0(method, "Pause") == 0) commands.pauseCommand().send();
    }
    // Each call gets one reply, also Next, Seek or Raise, which do nothing here. A null value is
    // an empty reply, which fits since no method above declares an output.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                        GError** error, gpointer) {
    GVariant* value = property(interface, name);
    // GLib requires an error to be set whenever a getter returns null.
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return value;
}

// There is no property setter, as each property above is read-only.
const GDBusInterfaceVTable kVTable = {onMethodCall, onGetProperty, nullptr, {nullptr}};

// Needs p.connection to be set. The observations are kept in the publisher so that they last as
// long as it does.
void observeChanges() {
    Publisher& p = publisher();
    auto center = MPNowPlayingInfoCenter::defaultCenter();
    p.observations.push_back(center->observe("nowPlayingInfo", KeyValueObservingOptions::None, [](const KeyValueChange&) {
        {
            std::lock_guard lock(publisher().mutex);
            // Raised before the signal, so the metadata sent carries the new track id. The lock is
            // released first because metadata() takes it again.
            ++publisher().trackNumber;
        }
        emitChanged({"Metadata"});
    }));
    p.observations.push_back(center->observe("playbackState", KeyValueObservingOptions::None,
                                             [](const KeyValueChange&) { emitChanged({"PlaybackStatus"}); }));
    auto& commands = MPRemoteCommandCenter::shared();
    // Any of the three commands can alter either answer, through the toggle, so both properties
    // are sent each time.
    for (MPRemoteCommand* command :
         {&commands.playCommand(), &commands.pauseCommand(), &commands.togglePlayPauseCommand()})
        p.observations.push_back(command->observe("enabled", KeyValueObservingOptions::None,
                                                  [](const KeyValueChange&) { emitChanged({"CanPlay", "CanPause"}); }));
}

// Runs once, on the main queue. Without a bus or a connection it returns early, and owned stays
// false.
void publish() {
    Publisher& p = publisher();
    // Without a session bus address there is no desktop to show the player; GLib would otherwise
    // try to start a bus of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return;
    GError* error = nullptr;
    p.connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!p.connection) {
        if (error) g_error_free(error);
        return;
    }
    p.introspection = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // The list ends with a null pointer; both interfaces are registered at the same object path.
    for (GDBusInterfaceInfo** info = p.introspection->interfaces; *info; ++info)
        g_dbus_connection_register_object(p.connection, kObjectPath, *info, &kVTable, nullptr, nullptr, nullptr);
    observeChanges();
    // Asked for last, so that a client that sees the name appear finds the object already
    // registered. The request completes later through the callbacks: the first marks the name as
    // acquired, the second as lost, after which emitChanged() sends nothing.
    g_bus_own_name_on_connection(
        p.connection, MPRISPublisher::busName().c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer) { publisher().owned = true; },
        [](GDBusConnection*, const gchar*, gpointer) { publisher().owned = false; }, nullptr, nullptr);
}

}  // namespace

// Cheap to call repeatedly: only the first call queues publish(). It returns without waiting, so
// isPublished() can still be false for a while, and stays false without a session bus.
void MPRISPublisher::ensurePublished() {
    static std::once_flag once;
    std::call_once(once, [] { DispatchQueue::main()->async(publish); });
}

bool MPRISPublisher::isPublished() { return publisher().owned; }

std::string MPRISPublisher::busName() {
    // The process id keeps the names of several running instances apart; MPRIS allows such a
    // suffix after the player's name.
    return "org.mpris.MediaPlayer2.sonvale.instance" + std::to_string(getpid());
}

}  // namespace platform
