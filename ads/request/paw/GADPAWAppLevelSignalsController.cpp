/*
 * Keeps a page global in registered web views in step with the application-level signals by
 * running a script in them. Registering a web view stores it weakly and, the first time its
 * content controller is seen, installs a user script that posts a message at document start; the
 * message comes back to this object, which answers in the posting frame. A notification about
 * experiment identifiers takes a second route, a pass over the stored web views. Both routes end
 * in evaluate, which builds the signals afresh for each call.
 */
#include "ads/request/paw/GADPAWAppLevelSignalsController.h"

#include <algorithm>

#include "ads/core/logging/GADEventLog.h"
#include "ads/request/paw/GADPAWScripts.h"
#include "platform/core/DispatchQueue.h"
#include "platform/web/WKScriptMessage.h"
#include "platform/web/WKUserContentController.h"
#include "platform/web/WKWebView.h"
#include "platform/web/WKWebViewConfiguration.h"

const std::shared_ptr<GADPAWAppLevelSignalsController>& GADPAWAppLevelSignalsController::sharedInstance() {
    static const auto* instance = new std::shared_ptr<GADPAWAppLevelSignalsController>([] {
        std::shared_ptr<GADPAWAppLevelSignalsController> controller(new GADPAWAppLevelSignalsController());
        // Runs only once a shared_ptr owns the object: inside the constructor weak_from_this would
        // still be empty and the observer could never lock it.
        controller->observe();
        return controller;
    }());
    return *instance;
}

void GADPAWAppLevelSignalsController::observe() {
    std::weak_ptr<GADPAWAppLevelSignalsController> weakSelf = weak_from_this();
    observers_.addObserverForName(kGADExperimentIDUpdateDidNotification, GADObserverCollection::allObjects(), nullptr,
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->refreshWebViewGlobals();
                                  });
}

void GADPAWAppLevelSignalsController::registerWebView(const std::shared_ptr<platform::WKWebView>& webView) {
    if (!webView) return;
    std::erase_if(webViews_, [](const auto& weak) { return weak.expired(); });
    webViews_.push_back(webView);

    const auto& controller = webView->configuration().userContentController();
    if (!controller) return;
    std::erase_if(hookedControllers_, [](const auto& weak) { return weak.expired(); });
    // Without this check a second web view on the same content controller would add the user
    // script again, and each page load would post twice.
    const bool hooked = std::any_of(hookedControllers_.begin(), hookedControllers_.end(),
                                    [&](const auto& weak) { return weak.lock() == controller; });
    if (hooked) return;
    hookedControllers_.push_back(controller);
    // The posted object is empty because the message serves only as a request; its body is never
    // read. The last argument limits the script to the main frame.
    controller->addUserScript(platform::WKUserScript(
        std::string("window.webkit.messageHandlers.") + kGADPAWAppLevelSignalsHandlerName + ".postMessage({})",
        platform::WKUserScriptInjectionTime::AtDocumentStart, true));
    controller->addScriptMessageHandler(shared_from_this(), kGADPAWAppLevelSignalsHandlerName);
}

void GADPAWAppLevelSignalsController::userContentControllerDidReceiveScriptMessage(platform::WKUserContentController&,
                                                                                   const platform::WKScriptMessage& message) {
    if (auto webView = message.webView()) evaluate(*webView, &message.frameInfo());
}

void GADPAWAppLevelSignalsController::refreshWebViewGlobals() {
    std::weak_ptr<GADPAWAppLevelSignalsController> weakSelf = weak_from_this();
    // The observer names no queue, so the pass is moved to the main queue, where the web view list
    // is used.
    platform::DispatchQueue::main()->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::erase_if(self->webViews_, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : self->webViews_) {
            if (auto webView = weak.lock()) evaluate(*webView, nullptr);
        }
    });
}

void GADPAWAppLevelSignalsController::evaluate(platform::WKWebView& webView, const platform::WKFrameInfo* frame) {
    const auto script = GADPAWAppLevelSignalsScript(GADPAWAppLevelSignalsDictionary());
    if (!script) return;
    // Runs in the page's own world, since a global set in another content world would be invisible
    // to the page's scripts.
    webView.evaluateJavaScript(*script, frame, platform::WKContentWorld::pageWorld(), [](platform::Result<platform::Value> result) {
        if (!result)
            GADLogErrorEventWithFormat(nullptr, "Error when trying to update webview's globals: %@",
                                       result.error().localizedDescription());
    });
}
