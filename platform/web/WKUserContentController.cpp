#include "platform/web/WKUserContentController.h"

#include <webkit2/webkit2.h>

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/web/WKScriptMessage.h"
#include "platform/web/gtk/JSCValueConversion.h"

namespace platform {

namespace {

// Pages post to an engine handler under an internal name; a document-start script in every frame
// puts the public name in front of it and adds what the engine does not tell us: whether the
// posting frame is the main frame, and its URL.
std::string engineHandlerName(const WKContentWorld& world, const std::string& name) {
    return "_native." + world.engineName() + "." + name;
}

const char* worldArgument(const WKContentWorld& world) {
    return world.isPageWorld() ? nullptr : world.engineName().c_str();
}

const Logger& webLog() {
    static const Logger logger("com.sonvale.platform", "web");
    return logger;
}

}  // namespace

struct WKUserContentController::Impl {
    struct Registration {
        WKUserContentController* owner;
        std::shared_ptr<WKScriptMessageHandler> handler;
        std::shared_ptr<WKContentWorld> world;
        std::string name;
        gulong signalId = 0;
    };

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    std::vector<WKUserScript> scripts;
    std::vector<std::unique_ptr<Registration>> registrations;

    ~Impl() {
        for (auto& r : registrations) unregister(*r);
        g_object_unref(manager);
    }

    void unregister(Registration& r) {
        g_signal_handler_disconnect(manager, r.signalId);
        std::string engineName = engineHandlerName(*r.world, r.name);
        if (r.world->isPageWorld()) {
            webkit_user_content_manager_unregister_script_message_handler(manager, engineName.c_str());
        } else {
            webkit_user_content_manager_unregister_script_message_handler_in_world(manager, engineName.c_str(),
                                                                                  worldArgument(*r.world));
        }
    }

    static void received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* r = static_cast<Registration*>(data);
        auto envelope = web::valueFromJSC(webkit_javascript_result_get_js_value(result));
        const Value* main = envelope ? envelope->find("main") : nullptr;
        const Value* url = envelope ? envelope->find("url") : nullptr;
        if (!envelope || !main || !main->isBool() || !url || !url->isString()) {
            webLog().error("Dropped a script message for \"" + r->name + "\" that is not in the expected form");
            return;
        }
        const Value* body = envelope->find("body");
        WKScriptMessage message(r->name, body ? *body : Value(), WKFrameInfo(main->boolValue(), *url->asString()),
                                r->world);
        auto handler = r->handler;  // stays alive even if the handler removes itself
        auto owner = r->owner->shared_from_this();
        handler->userContentControllerDidReceiveScriptMessage(*owner, message);
    }

    std::string frontScript(const WKContentWorld& world) const {
        Value::Array names;
        for (const auto& r : registrations) {
            if (r->world.get() == &world) names.push_back(Value(r->name));
        }
        return "(function(){var h=window.webkit&&window.webkit.messageHandlers;if(!h)return;"
               "var prefix=" + Value(engineHandlerName(world, "")).toJSON() + ";" +
               "var names=" + Value(std::move(names)).toJSON() + ";" +
               "names.forEach(function(n){var port=h[prefix+n];if(!port)return;"
               "Object.defineProperty(h,n,{configurable:true,value:Object.freeze({postMessage:function(b){"
               "port.postMessage({body:b,main:window===window.top,url:String(location.href)});}})});});})();";
    }

    void rebuildScripts() {
        webkit_user_content_manager_remove_all_scripts(manager);
        std::vector<std::shared_ptr<WKContentWorld>> worlds;
        for (const auto& r : registrations) {
            if (std::find(worlds.begin(), worlds.end(), r->world) == worlds.end()) worlds.push_back(r->world);
        }
        for (const auto& world : worlds) {
            add(frontScript(*world), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, false, *world);
        }
        for (const auto& s : scripts) {
            add(s.source(),
                s.injectionTime() == WKUserScriptInjectionTime::AtDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                                 : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                s.isForMainFrameOnly(), *s.contentWorld());
        }
    }

    void add(const std::string& source, WebKitUserScriptInjectionTime time, bool mainFrameOnly,
             const WKContentWorld& world) {
        auto frames = mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
        WebKitUserScript* script =
            world.isPageWorld()
                ? webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr)
                : webkit_user_script_new_for_world(source.c_str(), frames, time, world.engineName().c_str(), nullptr,
                                                   nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
};

WKUserContentController::WKUserContentController() : impl_(std::make_unique<Impl>()) {}

WKUserContentController::~WKUserContentController() = default;

std::shared_ptr<WKUserContentController> WKUserContentController::make() {
    return std::shared_ptr<WKUserContentController>(new WKUserContentController());
}

const std::vector<WKUserScript>& WKUserContentController::userScripts() const { return impl_->scripts; }

void WKUserContentController::addUserScript(WKUserScript script) {
    impl_->scripts.push_back(std::move(script));
    impl_->rebuildScripts();
}

void WKUserContentController::removeAllUserScripts() {
    impl_->scripts.clear();
    impl_->rebuildScripts();
}

bool WKUserContentController::addScriptMessageHandler(std::shared_ptr<WKScriptMessageHandler> handler,
                                                      const std::string& name) {
    return addScriptMessageHandler(std::move(handler), WKContentWorld::pageWorld(), name);
}

bool WKUserContentController::addScriptMessageHandler(std::shared_ptr<WKScriptMessageHandler> handler,
                                                      const std::shared_ptr<WKContentWorld>& world,
                                                      const std::string& name) {
    auto w = world ? world : WKContentWorld::pageWorld();
    if (!handler || name.empty()) return false;
    for (const auto& r : impl_->registrations) {
        if (r->world == w && r->name == name) return false;
    }
    std::string engineName = engineHandlerName(*w, name);
    gboolean registered =
        w->isPageWorld()
            ? webkit_user_content_manager_register_script_message_handler(impl_->manager, engineName.c_str())
            : webkit_user_content_manager_register_script_message_handler_in_world(impl_->manager, engineName.c_str(),
                                                                                   worldArgument(*w));
    if (!registered) return false;
    auto r = std::make_unique<Impl::Registration>(Impl::Registration{this, std::move(handler), w, name});
    std::string signal = "script-message-received::" + engineName;
    r->signalId = g_signal_connect(impl_->manager, signal.c_str(), G_CALLBACK(Impl::received), r.get());
    impl_->registrations.push_back(std::move(r));
    impl_->rebuildScripts();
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
    std::unique_ptr<Impl::Registration> removed = std::move(*it);
    regs.erase(it);
    impl_->unregister(*removed);
    impl_->rebuildScripts();
}

void WKUserContentController::removeAllScriptMessageHandlers() {
    auto regs = std::move(impl_->registrations);
    impl_->registrations.clear();
    for (auto& r : regs) impl_->unregister(*r);
    impl_->rebuildScripts();
}

void* WKUserContentController::engineManager() const { return impl_->manager; }

}  // namespace platform
