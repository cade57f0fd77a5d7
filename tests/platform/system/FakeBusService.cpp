/*
 * Runs a fake session-bus service on a worker thread with its own GLib main context. The
 * constructor starts the thread and blocks until settle() reports whether the name was obtained.
 * From then on the running loop dispatches method calls and property reads, which are looked up in
 * the maps of the object they were registered with. The destructor makes the loop quit, run()
 * undoes its registrations, and the thread is joined.
 */
#include "FakeBusService.h"

#include <condition_variable>
#include <gio/gio.h>
#include <mutex>
#include <thread>

// The mutex guards settled and owned. run() writes context and loop before it can report through
// settle(), so the constructor's wait also makes them visible to the thread that built the
// service.
struct FakeBusService::Impl {
    std::string busName;
    std::vector<FakeBusObject> objects;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool settled = false;
    bool owned = false;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;

    // May run again if the name is lost later: settled then stays true while owned turns false.
    void settle(bool isOwned) {
        std::lock_guard lock(mutex);
        settled = true;
        owned = isOwned;
        changed.notify_all();
    }

    static void onMethodCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                             GDBusMethodInvocation* invocation, gpointer data) {
        auto* object = static_cast<FakeBusObject*>(data);
        auto reply = object->methodReplies.find(method);
        if (reply == object->methodReplies.end()) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
            return;
        }
        // D-Bus replies are tuples, so a single value needs its trailing comma, as in "(<uint32
        // 1>,)".
        g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed(reply->second.c_str()));
    }

    static GVariant* onGetProperty(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                   GError** error, gpointer data) {
        auto* object = static_cast<FakeBusObject*>(data);
        auto value = object->properties.find(name);
        if (value == object->properties.end()) {
            // GDBus expects a getter that returns null to have set the error, which the caller
            // then receives as the reply.
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", name);
            return nullptr;
        }
        return g_variant_new_parsed(value->second.c_str());
    }

    void run() {
        context = g_main_context_new();
        // GDBus delivers callbacks in the context that is thread-default when an object or name is
        // registered, so this must come before both.
        g_main_context_push_thread_default(context);
        loop = g_main_loop_new(context, FALSE);
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        std::vector<unsigned> registrations;
        std::vector<GDBusNodeInfo*> nodes;
        static const GDBusInterfaceVTable vtable = {onMethodCall, onGetProperty, nullptr, {}};
        unsigned ownerId = 0;
        if (connection != nullptr) {
            // Iterates by reference because the address of each element becomes the callbacks'
            // user data; the vector must not change while the objects are registered.
            for (auto& object : objects) {
                std::string xml = "<node>" + object.interfaceXml + "</node>";
                GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
                nodes.push_back(node);
                registrations.push_back(g_dbus_connection_register_object(connection, object.path.c_str(),
                                                                          node->interfaces[0], &vtable, &object,
                                                                          nullptr, nullptr));
            }
            ownerId = g_bus_own_name_on_connection(
                connection, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const char*, gpointer data) { static_cast<Impl*>(data)->settle(true); },
                [](GDBusConnection*, const char*, gpointer data) { static_cast<Impl*>(data)->settle(false); }, this,
                nullptr);
            g_main_loop_run(loop);
            g_bus_unown_name(ownerId);
            for (unsigned id : registrations) g_dbus_connection_unregister_object(connection, id);
            for (GDBusNodeInfo* node : nodes) g_dbus_node_info_unref(node);
            g_object_unref(connection);
            g_main_loop_unref(loop);
        } else {
            g_main_loop_unref(loop);
            // Cleared before settle() wakes the constructor, so the destructor finds no loop to
            // quit and only joins.
            loop = nullptr;
            settle(false);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
};

FakeBusService::FakeBusService(std::string busName, std::vector<FakeBusObject> objects) : impl_(new Impl) {
    impl_->busName = std::move(busName);
    impl_->objects = std::move(objects);
    impl_->thread = std::thread([this] { impl_->run(); });
    std::unique_lock lock(impl_->mutex);
    // The predicate covers a settle() that ran before this wait began.
    impl_->changed.wait(lock, [this] { return impl_->settled; });
}

FakeBusService::~FakeBusService() {
    if (impl_->loop != nullptr) {
        // The worker owns the context while its loop runs, so the quit call is executed there,
        // between dispatches.
        g_main_context_invoke(
            impl_->context, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
            impl_->loop);
    }
    impl_->thread.join();
}

bool FakeBusService::owned() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->owned;
}
