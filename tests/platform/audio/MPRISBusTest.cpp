// The MPRIS player seen from another client on the session bus. Run under dbus-run-session
// (the platform_audio_mpris_bus test); skipped where the process has no session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "TestStreams.h"
#include "platform/audio/MPNowPlayingInfoCenter.h"
#include "platform/audio/MPRISPublisher.h"
#include "platform/audio/MPRemoteCommandCenter.h"
#include "platform/foundation/FileLocations.h"

namespace {

using namespace platform;

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// The player and the test client share this process and the main thread, so each request must be
// asynchronous while the test pumps the loop; a blocking call would wait for an answer that this
// same thread has to give.
class MPRISBus : public ::testing::Test {
protected:
    void SetUp() override {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // Skipping here leaves the body unrun, but GoogleTest still runs TearDown, with client_
        // null.
        if (!address || !*address) GTEST_SKIP() << "no session bus";
        MPRemoteCommandCenter::shared().resetForTesting();
        MPNowPlayingInfoCenter::defaultCenter()->resetForTesting();
        // call() addresses the player by its bus name, so no test body may start before the player
        // is published.
        ASSERT_TRUE(audiotest::runUntil([] { return MPRISPublisher::isPublished(); }, 10));
        // A client connection of its own, as a desktop shell would have.
        GError* error = nullptr;
        // This constructor opens a private connection, where g_bus_get_sync would hand back one
        // shared by the process. The message bus flag makes GDBus say Hello, which gives the
        // client the unique name it needs to get replies.
        client_ = g_dbus_connection_new_for_address_sync(
            address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_TRUE(client_) << (error ? error->message : "");
    }
    void TearDown() override {
        if (client_) {
            g_dbus_connection_close_sync(client_, nullptr, nullptr);
            g_object_unref(client_);
        }
        // Both centers are singletons that outlive the test, while the targets added in a test
        // body capture its locals by reference.
        MPRemoteCommandCenter::shared().resetForTesting();
        MPNowPlayingInfoCenter::defaultCenter()->resetForTesting();
    }

    // Calls a method and pumps the main run loop (where the player answers) until the reply.
    GVariant* call(const char* interface, const char* method, GVariant* parameters = nullptr) {
        struct Reply {
            GVariant* value = nullptr;
            bool done = false;
        } reply;
        g_dbus_connection_call(
            client_, MPRISPublisher::busName().c_str(), kPath, interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* r = static_cast<Reply*>(data);
                // On an error or timeout this returns null, and done is still set, so the wait
                // ends and the caller sees the failure as a null reply.
                r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                r->done = true;
            },
            &reply);
        EXPECT_TRUE(audiotest::runUntil([&] { return reply.done; }, 10)) << method;
        return reply.value;
    }

    // Get answers with a tuple holding one variant, "(v)". Unpacking it takes a new reference to
    // the inner value, so the tuple can go at once and the caller must unref the result.
    GVariant* property(const char* interface, const char* name) {
        GVariant* reply = call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name));
        if (!reply) return nullptr;
        GVariant* boxed = nullptr;
        g_variant_get(reply, "(v)", &boxed);
        g_variant_unref(reply);
        return boxed;
    }

    // The two placeholders make a failed comparison tell a Get that failed from a value of the
    // wrong type. The text is copied before the variant that owns it is released.
    std::string stringProperty(const char* interface, const char* name) {
        GVariant* v = property(interface, name);
        if (!v) return "<none>";
        std::string s = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr) : "<type>";
        g_variant_unref(v);
        return s;
    }

    // Reads from the player interface only. The property must be a boolean, and a failed Get reads
    // as false.
    bool boolProperty(const char* name) {
        GVariant* v = property(kPlayer, name);
        const bool b = v && g_variant_get_boolean(v);
        if (v) g_variant_unref(v);
        return b;
    }

    GDBusConnection* client_ = nullptr;
};

TEST_F(MPRISBus, MethodsSendTheMatchingCommands) {
    auto& center = MPRemoteCommandCenter::shared();
    std::vector<std::string> sent;
    for (MPRemoteCommand* command : {&center.playCommand(), &center.pauseCommand(), &center.togglePlayPauseCommand()})
        command->addTarget([&sent, command](const MPRemoteCommandEvent&) {
            sent.push_back(command->name());
            return MPRemoteCommandHandlerStatus::Success;
        });
    // Next has no target here: the call must still be answered, yet nothing may be recorded.
    const std::pair<const char*, const char*> cases[] = {
        {"PlayPause", "togglePlayPause"}, {"Play", "play"}, {"Pause", "pause"}, {"Next", nullptr}};
    for (const auto& [method, command] : cases) {
        sent.clear();
        GVariant* reply = call(kPlayer, method);
        ASSERT_TRUE(reply) << method;
        g_variant_unref(reply);
        // The check comes straight after the reply, so it holds only if the player runs the
        // command's target before it answers.
        EXPECT_EQ(sent, command ? std::vector<std::string>{command} : std::vector<std::string>{}) << method;
    }
}

TEST_F(MPRISBus, ShowsNowPlayingTitleArtistAndArtwork) {
    TemporaryDataRoot root;
    const Value::Data image{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3};
    MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(NowPlayingInfo{
        {MPMediaItemPropertyTitle, Value("Halo")},
        {MPMediaItemPropertyArtist, Value("Beyonc\xC3\xA9")},
        {MPNowPlayingInfoPropertyIsLiveStream, Value(true)},
        {MPMediaItemPropertyArtwork, std::make_shared<MPMediaItemArtwork>(CGSize{600, 600}, [image](CGSize) { return image; })}});

    GVariant* metadata = property(kPlayer, "Metadata");
    ASSERT_TRUE(metadata);
    const char* title = nullptr;
    // "&s" borrows the text from metadata, so metadata must stay referenced until the last check.
    ASSERT_TRUE(g_variant_lookup(metadata, "xesam:title", "&s", &title));
    EXPECT_STREQ(title, "Halo");
    const char** artists = nullptr;
    // "^a&s" allocates only the array and borrows its strings, hence g_free below and not
    // g_strfreev.
    ASSERT_TRUE(g_variant_lookup(metadata, "xesam:artist", "^a&s", &artists));
    ASSERT_TRUE(artists && artists[0]);
    EXPECT_STREQ(artists[0], "Beyonc\xC3\xA9");
    g_free(artists);
    const char* artUrl = nullptr;
    ASSERT_TRUE(g_variant_lookup(metadata, "mpris:artUrl", "&s", &artUrl));
    gchar* file = g_filename_from_uri(artUrl, nullptr, nullptr);
    ASSERT_TRUE(file) << artUrl;
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators take the raw bytes; formatted reading would skip the \r and \n in
    // the image.
    EXPECT_EQ(Value::Data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), image);
    g_free(file);
    g_variant_unref(metadata);

    EXPECT_EQ(stringProperty("org.mpris.MediaPlayer2", "Identity"), "Sonvale");
    // Having a title is not enough to leave Stopped. Once there has been activity, its end gives
    // Paused, not Stopped again.
    EXPECT_EQ(stringProperty(kPlayer, "PlaybackStatus"), "Stopped");
    MPNowPlayingInfoCenter::defaultCenter()->playerActivityDidChange(true);
    EXPECT_EQ(stringProperty(kPlayer, "PlaybackStatus"), "Playing");
    MPNowPlayingInfoCenter::defaultCenter()->playerActivityDidChange(false);
    EXPECT_EQ(stringProperty(kPlayer, "PlaybackStatus"), "Paused");
}

TEST_F(MPRISBus, AnnouncesChangesAndDisabledCommands) {
    struct Signals {
        std::vector<std::string> changed;
    } signals;
    const guint subscription = g_dbus_connection_signal_subscribe(
        client_, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
            // PropertiesChanged carries the interface name, the changed properties and the
            // invalidated names; child 1 is the dictionary of changed ones.
            GVariant* changed = g_variant_get_child_value(parameters, 1);
            GVariantIter iter;
            g_variant_iter_init(&iter, changed);
            const gchar* key;
            GVariant* value;
            // The key is borrowed and the value is a new reference, so each round releases the
            // value.
            while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
                static_cast<Signals*>(data)->changed.push_back(key);
                g_variant_unref(value);
            }
            g_variant_unref(changed);
        },
        &signals, nullptr);
    // Make sure the subscription is in place at the bus before anything changes.
    g_variant_unref(call("org.mpris.MediaPlayer2", "Raise"));

    MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(NowPlayingInfo{{MPMediaItemPropertyTitle, Value("Song")}});
    EXPECT_TRUE(audiotest::runUntil([&] {
        return std::find(signals.changed.begin(), signals.changed.end(), "Metadata") != signals.changed.end();
    }, 10));

    auto& center = MPRemoteCommandCenter::shared();
    EXPECT_TRUE(boolProperty("CanPlay"));
    // CanPlay holds while either play or the toggle is enabled: with play off it stays true, with
    // both off it turns false. CanPause stays true because pause itself is still enabled.
    center.playCommand().setEnabled(false);
    EXPECT_TRUE(boolProperty("CanPlay")) << "the toggle still plays";
    center.togglePlayPauseCommand().setEnabled(false);
    EXPECT_FALSE(boolProperty("CanPlay"));
    EXPECT_TRUE(boolProperty("CanPause"));
    // The signal may already have come while boolProperty pumped the loop, so the whole list is
    // searched.
    EXPECT_TRUE(audiotest::runUntil([&] {
        return std::find(signals.changed.begin(), signals.changed.end(), "CanPlay") != signals.changed.end();
    }, 10));
    // The callback holds the address of the local signals, so it must be detached before the test
    // returns.
    g_dbus_connection_signal_unsubscribe(client_, subscription);
}

}  // namespace
