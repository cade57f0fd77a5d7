#pragma once
// An off-screen page the SDK runs its own logic in (the SDK Core page, the Active View page, the
// native-ad page). It holds back scripts until the page has loaded, routes the page's "raru"
// messages to the message source they name, and makes one-shot script functions.
//
// Contract:
//  - Public methods may be called on any thread; they hop to the main thread first, in order.
//  - Scripts evaluated before the first load ends run after it, in order; when that load fails
//    they are dropped and later scripts run at once.
//  - A "raru" URL carrying "ad_mid" goes to the handler registered under that key, and to nobody
//    when none is; without "ad_mid" (or before any registration) to the context's own handler.
//  - The web content process ending posts "com.zivire.web-context.terminate.did" (object: the
//    context) and fails a pending load with error 22.
//  - The context keeps its message source weakly; when none is given it is its own.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/render/web/GADWebViewController.h"

class GADActionURLHandler;
class GADJSFunction;

inline constexpr const char* kGADWebContextTerminateNotification = "com.zivire.web-context.terminate.did";

class GADJSContext : public platform::Object,
                     public GADEventContextSource,
                     public GADJavascriptEvaluating,
                     public GADWebViewControllerDelegate {
public:
    using LoadCompletion = std::function<void(std::optional<platform::Error> error)>;

    static std::shared_ptr<GADJSContext> make(const GADWebViewConfiguration& configuration,
                                              std::shared_ptr<GADEventContext> eventContext,
                                              const std::shared_ptr<platform::Object>& messageSource = nullptr);
    ~GADJSContext() override;

    void loadWithHTMLString(const std::string& html, const std::optional<platform::URL>& baseURL,
                            LoadCompletion completion);
    void loadWithRequest(const platform::URLRequest& request, LoadCompletion completion);

    void evaluateScript(const std::string& script, GADScriptCompletion completion = nullptr) override;
    void asyncEvaluateFunction(const std::string& name,
                               const std::optional<platform::Value::Dictionary>& parameters) override;
    void dispatchSDKEvent(const std::string& name, const std::optional<platform::Value::Dictionary>& parameters) override;

    // Null when the message source is gone.
    std::shared_ptr<GADJSFunction> functionWithName(const std::string& name);

    void registerMessageSource(const std::shared_ptr<platform::Object>& source, const std::string& key);
    void unregisterMessageHandlerForKey(const std::string& key);

    std::shared_ptr<GADEventContext> context() const override { return eventContext_; }
    // Null until made on the main thread.
    std::shared_ptr<GADWebViewController> webViewController() const;
    std::shared_ptr<platform::Object> messageSource() const { return messageSource_.lock(); }

    void webViewControllerDidStartLoad(GADWebViewController& controller) override {}
    void webViewControllerDidFinishLoad(GADWebViewController& controller) override;
    void webViewControllerDidFailLoadWithError(GADWebViewController& controller, const platform::Error& error) override;
    void webViewControllerWebContentProcessDidTerminate(GADWebViewController& controller) override;
    void webViewControllerOpenNewTabWithRequest(GADWebViewController& controller,
                                                const platform::URLRequest& request) override;
    bool webViewControllerShouldStartLoadWithRequest(GADWebViewController& controller,
                                                     const platform::URLRequest& request,
                                                     platform::WKNavigationType navigationType) override;

private:
    void evaluateScriptOnMainThread(const std::string& script, GADScriptCompletion completion);
    GADJSContext(std::shared_ptr<GADEventContext> eventContext);
    void webViewDidFailWithError(const platform::Error& error);
    void dispatchActionRequest(const platform::URLRequest& request);

    std::shared_ptr<GADWebViewController> webViewController_;  // main thread
    struct BufferedScript {
        std::string script;
        GADScriptCompletion completion;
    };
    std::optional<std::vector<BufferedScript>> bufferedScripts_ = std::vector<BufferedScript>{};  // main thread
    LoadCompletion loadHTMLURLCompletionHandler_;                                            // main thread
    std::shared_ptr<GADActionURLHandler> actionURLHandler_;
    mutable std::mutex handlersLock_;
    std::optional<std::map<std::string, std::shared_ptr<GADActionURLHandler>>> sharedActionURLHandlers_;
    std::shared_ptr<GADEventContext> eventContext_;
    std::weak_ptr<platform::Object> messageSource_;
};
