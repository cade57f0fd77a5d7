/*
 * Connects one set of user scripts and message handlers to the WebKit content managers of the web
 * views that share it. Each change edits the shared lists first, then brings every attached
 * manager in step: signal connections for handlers and channels, scripts for coming pages, handler
 * names for loaded frames. A posted message comes back through a signal whose user data is a Link,
 * which leads to the registration and the web view, and is unpacked from its envelope before the
 * handler hears of it. Links are raw user data, so a signal has to be disconnected before its Link
 * is freed.
 */
#include "platform/web/WKUserContentController.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/web/WKScriptMessage.h"
#include "platform/web/gtk/FrameChannel.h"
#include "platform/web/gtk/FrameScript.h"
#include "platform/web/gtk/JSCValueConversion.h"

namespace platform {

namespace {

// Pages post to an engine handler under an internal name; the frame script (gtk/FrameScript.h)
// puts the public name in front of it and adds what the engine does not tell us: the posting
// frame and its web view's view of it.
std::string engineHandlerName(const WKContentWorld& world, const std::string& name) {
    // For a world whose engine name is "w", the handler "chat" becomes "_native.w.chat". An empty
    // name gives "_native.w.", the prefix that update() hands to the frame script.
    return "_native." + world.engineName() + "." + name;
}

// One channel per world, under a prefix of its own, so a channel can never collide with a
// handler's engine name.
std::string channelName(const WKContentWorld& world) { return "_frames." + world.engineName(); }

// Null stands for the page world, as WebKit's calls that take an optional world name expect.
const char* worldArgument(const WKContentWorld& world) {
    return world.isPageWorld() ? nullptr : world.engineName().c_str();
}

const Logger& webLog() {
    static const Logger logger("com.sonvale.platform", "web");
    return logger;
}

// The call with a reply accepts a null world name, so it serves the page world too; the plain kind
// has a separate call for named worlds.
bool registerHandler(WebKitUserContentManager* manager, const std::string& engineName, const WKContentWorld& world,
                     bool withReply) {
    if (withReply) {
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, engineName.c_str(),
                                                                               worldArgument(world));
        return true;
    }
    return world.isPageWorld()
               ? webkit_user_content_manager_register_script_message_handler(manager, engineName.c_str())
               : webkit_user_content_manager_register_script_message_handler_in_world(manager, engineName.c_str(),
                                                                                      worldArgument(world));
}

// Has to get the same engine name and world as the registration did. It is used for handlers only:
// channels stay registered as long as their manager is attached.
void unregisterHandler(WebKitUserContentManager* manager, const std::string& engineName, const WKContentWorld& world) {
    if (world.isPageWorld()) {
        webkit_user_content_manager_unregister_script_message_handler(manager, engineName.c_str());
    } else {
        webkit_user_content_manager_unregister_script_message_handler_in_world(manager, engineName.c_str(),
                                                                              worldArgument(world));
    }
}

// Reads the frame's description leniently: a text that is missing or of another type becomes
// empty, a port that is no number becomes 0, and an address that does not parse gives an empty
// request. The "frame" text becomes the handle by which a script can later be run in that frame.
WKFrameInfo frameInfoFromEnvelope(const Value& envelope, const std::weak_ptr<WKWebView>& webView) {
    auto text = [&](const char* key) {
        const Value* v = envelope.find(key);
        return v && v->isString() ? *v->asString() : std::string();
    };
    const Value* main = envelope.find("main");
    const Value* port = envelope.find("port");
    WKSecurityOrigin origin{text("protocol"), text("host"), port && port->isNumber() ? static_cast<int>(port->integerValue()) : 0};
    auto url = URL::fromString(text("url"));
    WKFrameInfo info(main && main->isBool() && main->boolValue(), url ? URLRequest(*url) : URLRequest(),
                     std::move(origin), webView, text("frame"));
    return info;
}

// The posted body, taken out of the frame script's envelope and converted on its own, so that a
// large text (a page's answer of megabytes) is read once as itself rather than written out
// inside the envelope's text first.
Result<Value> takeBody(JSCValue* envelope) {
    // Anything but an object has no envelope to open and yields a null value; received() then
    // drops it, since "main" and "url" are missing as well.
    if (!envelope || !jsc_value_is_object(envelope)) return Value();
    JSCValue* body = jsc_value_object_get_property(envelope, "body");
    Result<Value> converted = web::valueFromJSC(body);
    // The getter returned a reference of our own, released once the value has been converted.
    if (body) g_object_unref(body);
    // Removing the property is what spares the second conversion: received() converts the rest of
    // the envelope after this.
    jsc_value_object_delete_property(envelope, "body");
    return converted;
}

}  // namespace

// Registrations and attachments are held through unique_ptr because Links keep raw pointers to
// them: the vectors may grow or shift while the objects stay where they are.
struct WKUserContentController::Impl {
    // A world and a name together identify a registration, so "chat" may exist once in each world.
    struct Registration {
        std::shared_ptr<WKScriptMessageHandler> handler;
        std::shared_ptr<WKContentWorld> world;
        std::string name;
    };
    struct Attachment;
    // One signal connection of one web view's manager: a handler's port, or a world's channel.
    struct Link {
        Impl* impl;
        Attachment* attachment;
        Registration* registration;  // null for a channel
        std::shared_ptr<WKContentWorld> world;
        gulong signalId = 0;
    };
    struct Attachment {
        WebKitUserContentManager* manager;
        std::weak_ptr<WKWebView> webView;
        // Borrowed from the web view, which has to detach before it destroys the channel.
        web::FrameChannel* frames;
        std::vector<std::unique_ptr<Link>> links;
    };

    WKUserContentController* owner = nullptr;
    std::vector<WKUserScript> scripts;
    std::vector<std::unique_ptr<Registration>> registrations;
    std::vector<std::unique_ptr<Attachment>> attachments;

    // A web view may hold its manager beyond this point, so dropping our reference alone would
    // leave signals connected to freed Links.
    ~Impl() {
        for (auto& a : attachments) {
            for (auto& l : a->links) g_signal_handler_disconnect(a->manager, l->signalId);
            g_object_unref(a->manager);
        }
    }

    // The worlds whose frames get the frame script: those the application talks to.
    std::vector<std::shared_ptr<WKContentWorld>> servedWorlds() const {
        // Worlds are compared by pointer, and each is listed once. With a handler in world A and a
        // user script in the page world, the result is page, default client, A.
        std::vector<std::shared_ptr<WKContentWorld>> worlds{WKContentWorld::pageWorld(),
                                                            WKContentWorld::defaultClientWorld()};
        auto add = [&](const std::shared_ptr<WKContentWorld>& w) {
            if (std::find(worlds.begin(), worlds.end(), w) == worlds.end()) worlds.push_back(w);
        };
        for (const auto& r : registrations) add(r->world);
        for (const auto& s : scripts) add(s.contentWorld());
        return worlds;
    }

    // The public names, without the engine prefix, in the order of registration.
    std::vector<std::string> handlerNames(const WKContentWorld& world) const {
        std::vector<std::string> names;
        for (const auto& r : registrations) {
            if (r->world.get() == &world) names.push_back(r->name);
        }
        return names;
    }

    // Turns one engine signal into a call of the registered handler. A message whose body or
    // envelope cannot be converted, or that lacks a boolean "main" or a text "url", is logged and
    // dropped.
    static void received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* link = static_cast<Link*>(data);
        Registration* r = link->registration;
        // Borrowed from the result, so it is not released here.
        JSCValue* posted = webkit_javascript_result_get_js_value(result);
        // The body has to be taken first, as this also removes it from the envelope that the next
        // line converts.
        auto body = takeBody(posted);
        auto envelope = web::valueFromJSC(posted);
        const Value* main = envelope ? envelope->find("main") : nullptr;
        const Value* url = envelope ? envelope->find("url") : nullptr;
        if (!body || !envelope || !main || !main->isBool() || !url || !url->isString()) {
            webLog().error("Dropped a script message for \"" + r->name + "\" that is not in the expected form");
            return;
        }
        // The message holds its own name, world and web view reference, so it stays valid if the
        // handler removes the registration during the call.
        WKScriptMessage message(r->name, std::move(body).value(), frameInfoFromEnvelope(*envelope, link->attachment->webView),
                                r->world, link->attachment->webView);
        auto handler = r->handler;  // stays alive even if the handler removes itself
        // Keeps the controller alive during the call too. A handler that removes itself frees both
        // the Link and the registration, so neither may be touched after the call.
        auto owner = link->impl->owner->shared_from_this();
        handler->userContentControllerDidReceiveScriptMessage(*owner, message);
    }

    static gboolean channelReceived(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
        auto* link = static_cast<Link*>(data);
        if (!link->attachment->frames->received(link->world, value, reply)) {
            // Not kept: the frame's message is answered with nothing, which ends its wait.
            JSCValue* none = jsc_value_new_null(jsc_value_get_context(value));
            webkit_script_message_reply_return_value(reply, none);
            g_object_unref(none);
        }
        // Tells the engine that the message is dealt with, whether the reply was kept for later or
        // has just been given.
        return TRUE;
    }

    // Registers one engine name with one manager and listens to it. A null registration means the
    // world's channel, which takes messages with a reply; handlers use the kind without one.
    void connect(Attachment& a, Registration* r, const std::shared_ptr<WKContentWorld>& world) {
        std::string engineName = r ? engineHandlerName(*world, r->name) : channelName(*world);
        if (!registerHandler(a.manager, engineName, *world, r == nullptr)) return;
        auto link = std::make_unique<Link>(Link{this, &a, r, world});
        if (r) {
            // The signal's detail, the part after "::", limits the callback to this engine name.
            // The Link is on the heap, so its address stays good when it moves into the list
            // below.
            link->signalId = g_signal_connect(a.manager, ("script-message-received::" + engineName).c_str(),
                                              G_CALLBACK(received), link.get());
        } else {
            link->signalId = g_signal_connect(a.manager, ("script-message-with-reply-received::" + engineName).c_str(),
                                              G_CALLBACK(channelReceived), link.get());
        }
        a.links.push_back(std::move(link));
    }

    // Cuts a registration off from every attached manager. The registration must still be alive,
    // since its name and world are read here. Channel links have no registration and so remain,
    // which lets update() still reach loaded frames of that world.
    void disconnect(Registration* r) {
        for (auto& a : attachments) {
            auto& links = a->links;
            for (auto it = links.begin(); it != links.end();) {
                if ((*it)->registration != r) {
                    ++it;
                    continue;
                }
                g_signal_handler_disconnect(a->manager, (*it)->signalId);
                unregisterHandler(a->manager, engineHandlerName(*r->world, r->name), *r->world);
                it = links.erase(it);
            }
        }
    }

    // Brings one manager in step: a channel for every served world, the scripts for pages to come,
    // and the handler names of the pages already loaded.
    void update(Attachment& a) {
        auto worlds = servedWorlds();
        for (const auto& w : worlds) {
            bool has = std::any_of(a.links.begin(), a.links.end(),
                                   [&](const auto& l) { return !l->registration && l->world == w; });
            if (!has) connect(a, nullptr, w);
        }
        // The engine's list is rebuilt from nothing at each change, because the frame scripts
        // carry the current handler names in their source.
        webkit_user_content_manager_remove_all_scripts(a.manager);
        for (const auto& world : worlds) {
            // Added ahead of the user scripts, so that a user script running at document start
            // already finds the handlers.
            add(a.manager, web::frameScript(engineHandlerName(*world, ""), handlerNames(*world), channelName(*world)),
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, false, *world);
        }
        // Every world that was ever served, so that loaded frames lose a world's last handler too.
        for (const auto& l : a.links) {
            if (l->registration) continue;
            auto names = handlerNames(*l->world);
            a.frames->setHandlerNames(l->world, std::set<std::string>(names.begin(), names.end()));
        }
        for (const auto& s : scripts) {
            add(a.manager, s.source(),
                s.injectionTime() == WKUserScriptInjectionTime::AtDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                                 : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                s.isForMainFrameOnly(), *s.contentWorld());
        }
    }

    void updateAll() {
        for (auto& a : attachments) update(*a);
    }

    // The two null lists after the world set no limit on addresses, so the script runs on pages
    // from anywhere.
    static void add(WebKitUserContentManager* manager, const std::string& source, WebKitUserScriptInjectionTime time,
                    bool mainFrameOnly, const WKContentWorld& world) {
        auto frames = mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
        WebKitUserScript* script =
            world.isPageWorld()
                ? webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr)
                : webkit_user_script_new_for_world(source.c_str(), frames, time, world.engineName().c_str(), nullptr,
                                                   nullptr);
        webkit_user_content_manager_add_script(manager, script);
        // The manager has taken a reference of its own, so ours can go.
        webkit_user_script_unref(script);
    }
};

// The back pointer lets received() find the controller without an owning cycle.
WKUserContentController::WKUserContentController() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

WKUserContentController::~WKUserContentController() = default;

// The constructor is private, which rules out make_shared. A shared_ptr has to own the controller,
// because received() calls shared_from_this().
std::shared_ptr<WKUserContentController> WKUserContentController::make() {
    return std::shared_ptr<WKUserContentController>(new WKUserContentController());
}

// Refers to the live list, so adding or removing scripts changes what the caller sees and can
// invalidate references to its elements.
const std::vector<WKUserScript>& WKUserContentController::userScripts() const { return impl_->scripts; }

void WKUserContentController::addUserScript(WKUserScript script) {
    impl_->scripts.push_back(std::move(script));
    impl_->updateAll();
}

// The frame scripts are put back by the update, so handlers go on working in pages loaded later.
void WKUserContentController::removeAllUserScripts() {
    impl_->scripts.clear();
    impl_->updateAll();
}

bool WKUserContentController::addScriptMessageHandler(std::shared_ptr<WKScriptMessageHandler> handler,
                                                      const std::string& name) {
    return addScriptMessageHandler(std::move(handler), WKContentWorld::pageWorld(), name);
}

bool WKUserContentController::addScriptMessageHandler(std::shared_ptr<WKScriptMessageHandler> handler,
                                                      const std::shared_ptr<WKContentWorld>& world,
                                                      const std::string& name) {
    auto w = world ? world : WKContentWorld::pageWorld();
    // Refused before anything changes, as is a name already taken in the same world.
    if (!handler || name.empty()) return false;
    for (const auto& r : impl_->registrations) {
        if (r->world == w && r->name == name) return false;
    }
    impl_->registrations.push_back(std::make_unique<Impl::Registration>(Impl::Registration{std::move(handler), w, name}));
    // The engine handler is connected before the update announces the name to loaded frames, so a
    // page that sees the name can already post to it.
    for (auto& a : impl_->attachments) impl_->connect(*a, impl_->registrations.back().get(), w);
    impl_->updateAll();
    return true;
}

void WKUserContentController::removeScriptMessageHandlerForName(const std::string& name) {
    removeScriptMessageHandlerForName(name, WKContentWorld::pageWorld());
}

void WKUserContentController::removeScriptMessageHandlerForName(const std::string& name,
                                                                const std::shared_ptr<WKContentWorld>& world) {
    auto w = world ? world : WKContentWorld::pageWorld();
    auto& regs = impl_->registrations;
    auto it = std::find_if(regs.begin(), regs.end(), [&](const auto& r) { return r->world == w && r->name == name; });
    if (it == regs.end()) return;
    // Taken out of the list but kept alive: disconnect() still needs it, while the update must no
    // longer find its name.
    std::unique_ptr<Impl::Registration> removed = std::move(*it);
    regs.erase(it);
    impl_->disconnect(removed.get());
    impl_->updateAll();
}

void WKUserContentController::removeAllScriptMessageHandlers() {
    auto regs = std::move(impl_->registrations);
    // A moved-from vector is only sure to be valid, so it is emptied explicitly before the update
    // reads it.
    impl_->registrations.clear();
    for (auto& r : regs) impl_->disconnect(r.get());
    impl_->updateAll();
}

// The attachment owns the new manager's first reference, and the returned pointer is borrowed: it
// serves to build the web view and later as the key for detachWebView(). `frames` must not be
// null, as the update passes handler names to it.
void* WKUserContentController::attachWebView(std::weak_ptr<WKWebView> webView, web::FrameChannel* frames) {
    auto a = std::make_unique<Impl::Attachment>(
        Impl::Attachment{webkit_user_content_manager_new(), std::move(webView), frames, {}});
    for (auto& r : impl_->registrations) impl_->connect(*a, r.get(), r->world);
    impl_->update(*a);
    impl_->attachments.push_back(std::move(a));
    return impl_->attachments.back()->manager;
}

// A manager that is not in the list, such as one already detached, is ignored. Signals are cut
// before the reference goes, because the web view may still hold the manager while the Links are
// freed with the attachment.
void WKUserContentController::detachWebView(void* manager) {
    auto& list = impl_->attachments;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& a) { return a->manager == manager; });
    if (it == list.end()) return;
    for (auto& l : (*it)->links) g_signal_handler_disconnect((*it)->manager, l->signalId);
    g_object_unref((*it)->manager);
    list.erase(it);
}

}  // namespace platform
