#pragma once
// Publishes the application-level signals into a publisher's registered web views as the page
// global `window.ruzSdk.as`: every main-frame page load asks for them through the
// "getAppLevelSig" message handler, and a change of the active experiment identifiers refreshes
// every registered web view still alive. Web views are kept weakly. Main thread only.

#include <memory>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/web/WKScriptMessageHandler.h"

namespace platform {
class WKFrameInfo;
class WKUserContentController;
class WKWebView;
}  // namespace platform

inline constexpr const char* kGADPAWAppLevelSignalsHandlerName = "getAppLevelSig";
inline constexpr const char* kGADExperimentIDUpdateDidNotification = "com.zivire.sdk-core-settings.experiment-id.update.did";

class GADPAWAppLevelSignalsController : public platform::WKScriptMessageHandler,
                                        public std::enable_shared_from_this<GADPAWAppLevelSignalsController> {
public:
    static const std::shared_ptr<GADPAWAppLevelSignalsController>& sharedInstance();

    // Installs the document-start hook and the message handler (once per content controller)
    // and remembers the web view for refreshes.
    void registerWebView(const std::shared_ptr<platform::WKWebView>& webView);
    void userContentControllerDidReceiveScriptMessage(platform::WKUserContentController& controller,
                                                      const platform::WKScriptMessage& message) override;
    // Evaluates the app-level script in the main frame of every registered web view still alive,
    // on the main queue.
    void refreshWebViewGlobals();

private:
    GADPAWAppLevelSignalsController() = default;
    void observe();
    static void evaluate(platform::WKWebView& webView, const platform::WKFrameInfo* frame);

    GADObserverCollection observers_;
    std::vector<std::weak_ptr<platform::WKWebView>> webViews_;
    std::vector<std::weak_ptr<platform::WKUserContentController>> hookedControllers_;
};
