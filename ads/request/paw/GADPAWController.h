#pragma once
// Lets a publisher's own registered web view ask the SDK, through four script message handlers,
// for a query signal for its ad requests ("getRuzQueryInfo"), for view and click signals
// ("getRuzViewSignals", "getRuzClickSignals"), and report touches ("reportRuzTouchEvent").
// Replies are `window.postMessage` calls run in the asking frame, built by GADPAWScripts.h so
// that page-supplied texts stay data.
//
// Main thread only; the handlers are added once per user content controller.

#include <memory>
#include <string>
#include <vector>

#include "platform/web/WKScriptMessageHandler.h"

namespace platform {
class WKUserContentController;
class WKWebView;
}  // namespace platform

inline constexpr const char* kGADPAWScriptMessageNames[] = {"getRuzQueryInfo", "getRuzViewSignals",
                                                            "getRuzClickSignals", "reportRuzTouchEvent"};
inline constexpr const char* kGADPAWViewSignalsDidNotification = "com.zivire.paw.view.signals.did";
inline constexpr const char* kGADPAWClickSignalsDidNotification = "com.zivire.paw.click.signals.did";

class GADPAWScriptMessageHandler : public platform::WKScriptMessageHandler,
                                   public std::enable_shared_from_this<GADPAWScriptMessageHandler> {
public:
    void userContentControllerDidReceiveScriptMessage(platform::WKUserContentController& controller,
                                                      const platform::WKScriptMessage& message) override;
};

class GADPAWController {
public:
    static GADPAWController& sharedInstance();

    // Runs the publisher-initiated start ("paw:early_init:enabled"), then adds the handlers and,
    // with "paw:app_level_signals_enabled", the app-level signals hook. A second registration of
    // a web view sharing a content controller changes nothing.
    void registerWebView(const std::shared_ptr<platform::WKWebView>& webView);

private:
    GADPAWController();

    std::shared_ptr<GADPAWScriptMessageHandler> scriptMessageHandler_;
    std::vector<std::weak_ptr<platform::WKUserContentController>> registeredControllers_;
};
