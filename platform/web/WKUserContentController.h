#pragma once
// The user scripts and script message handlers of the web views that share this controller.
//
// Contract:
//  - Used on the main thread only.
//  - User scripts are injected in the order they were added, into pages loaded after the change.
//  - A handler registered under NAME in a world appears to that world's scripts as
//    window.webkit.messageHandlers.NAME, in every frame of pages loaded after the registration
//    and, shortly after it, in every frame already loaded whose world was served when it loaded
//    (the page and default client worlds always are; another world is when it had a handler or a
//    user script here). A removed handler's name goes from those frames the same way.
//    Its messages arrive on the main thread, in the order they were posted. The controller keeps
//    its handlers alive until they are removed (handlers refer to their owners weakly).
//  - A removed handler receives nothing more, also from pages that were already loaded.
//  - A message knows its web view and its frame; a script run in that frame (evaluateJavaScript
//    or callAsyncJavaScript with the message's frameInfo) reaches that frame in any world that has
//    a handler or a user script here, and in the page and default client worlds.

#include <memory>
#include <string>
#include <vector>

#include "platform/web/WKContentWorld.h"
#include "platform/web/WKScriptMessageHandler.h"
#include "platform/web/WKUserScript.h"

namespace platform {

class WKWebView;
namespace web {
class FrameChannel;
}

class WKUserContentController : public std::enable_shared_from_this<WKUserContentController> {
public:
    static std::shared_ptr<WKUserContentController> make();
    ~WKUserContentController();
    WKUserContentController(const WKUserContentController&) = delete;
    WKUserContentController& operator=(const WKUserContentController&) = delete;

    const std::vector<WKUserScript>& userScripts() const;
    void addUserScript(WKUserScript script);
    void removeAllUserScripts();

    // Registers `handler` under `name` in the page world, or in `world`. A name already taken in
    // that world, an empty name or a missing handler is refused (returns false).
    bool addScriptMessageHandler(std::shared_ptr<WKScriptMessageHandler> handler, const std::string& name);
    bool addScriptMessageHandler(std::shared_ptr<WKScriptMessageHandler> handler,
                                 const std::shared_ptr<WKContentWorld>& world, const std::string& name);
    void removeScriptMessageHandlerForName(const std::string& name);
    void removeScriptMessageHandlerForName(const std::string& name, const std::shared_ptr<WKContentWorld>& world);
    void removeAllScriptMessageHandlers();

    // For the web view only: the engine's content manager (opaque here) for one web view, made
    // with this controller's scripts and handlers and kept in step with them until detached. Its
    // messages reach the handlers with `webView`, and its frames' channel messages reach `frames`.
    void* attachWebView(std::weak_ptr<WKWebView> webView, web::FrameChannel* frames);
    void detachWebView(void* manager);

private:
    WKUserContentController();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
