#pragma once
// The owner of one of the SDK's web views. It builds the web view from a configuration, injects
// the SDK's user scripts in a fixed order, receives the creative's "gadRARUHandler" messages and
// reports navigations and loads to its delegate.
//
// Contract:
//  - Made, used and released on the main thread.
//  - The delegate is held weakly; the message handler and deferred evaluations hold the
//    controller weakly, so the web view never keeps it alive.
//  - An HTML load's completion is called once: by the first finish or failure of a navigation,
//    by the next load (error 22 "Load cancelled."), or at once when networking is not allowed.
//  - Scripts are always evaluated later from the main queue, never inside the caller's call.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/render/web/GADWebViewConfiguration.h"
#include "ads/render/web/GADWebViewControllerDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKUIDelegate.h"
#include "platform/web/WKWebView.h"

class GADEventContext;

inline constexpr const char* kGADRARUHandlerName = "gadRARUHandler";
inline constexpr const char* kGADIframeDidLoadHandlerName = "gad_iframe_did_load";

class GADWebViewController : public platform::WKNavigationDelegate,
                             public platform::WKUIDelegate,
                             public std::enable_shared_from_this<GADWebViewController> {
public:
    using LoadCompletion = std::function<void(std::optional<platform::Error> error)>;
    using EvaluationCompletion =
        std::function<void(std::optional<platform::Value> result, std::optional<platform::Error> error)>;

    static std::shared_ptr<GADWebViewController> make(platform::CGRect frame, std::shared_ptr<GADEventContext> context,
                                                      const GADWebViewConfiguration& configuration,
                                                      std::weak_ptr<GADWebViewControllerDelegate> delegate);
    ~GADWebViewController() override;

    const std::shared_ptr<platform::WKWebView>& webView() const { return webView_; }
    const std::shared_ptr<GADEventContext>& context() const { return context_; }
    std::shared_ptr<GADWebViewControllerDelegate> delegate() const { return delegate_.lock(); }

    void addUserScript(const std::string& script, int64_t injectionTime, bool forMainFrameOnly);
    void loadRequest(const platform::URLRequest& request);
    void loadHTMLString(const std::string& html, const std::optional<platform::URL>& baseURL, LoadCompletion completion);
    void asyncEvaluateJavaScriptFromString(std::string script, EvaluationCompletion completion = nullptr);
    void resetLoadState();

    // The creative's messages, from the script message handler.
    void didReceiveScriptMessage(const platform::WKScriptMessage& message);

    // WKNavigationDelegate and WKUIDelegate.
    void webViewDecidePolicyForNavigationAction(platform::WKWebView& webView, const platform::WKNavigationAction& action,
                                                DecisionHandler decisionHandler) override;
    void webViewDidCommitNavigation(platform::WKWebView& webView,
                                    const std::shared_ptr<platform::WKNavigation>& navigation) override;
    void webViewDidFinishNavigation(platform::WKWebView& webView,
                                    const std::shared_ptr<platform::WKNavigation>& navigation) override;
    void webViewDidFailNavigation(platform::WKWebView& webView, const std::shared_ptr<platform::WKNavigation>& navigation,
                                  const platform::Error& error) override;
    void webViewDidFailProvisionalNavigation(platform::WKWebView& webView,
                                             const std::shared_ptr<platform::WKNavigation>& navigation,
                                             const platform::Error& error) override;
    void webViewWebContentProcessDidTerminate(platform::WKWebView& webView) override;
    std::shared_ptr<platform::WKWebView> webViewCreateWebViewWithConfiguration(
        platform::WKWebView& webView, const platform::WKWebViewConfiguration& configuration,
        const platform::WKNavigationAction& action) override;

    // The environment scripts, or nothing when their JSON cannot be made.
    static std::optional<std::string> MRAIDEnvironmentScript();
    static std::optional<std::string> OMIDEnvironmentScript(const std::optional<std::string>& contentURL,
                                                            const std::optional<std::string>& creativeType);

private:
    GADWebViewController(std::shared_ptr<GADEventContext> context, std::weak_ptr<GADWebViewControllerDelegate> delegate);
    void build(platform::CGRect frame, const GADWebViewConfiguration& configuration);
    void injectUserScripts(const GADWebViewConfiguration& configuration);
    void didFinishLoadCompletelyWithError(const std::optional<platform::Error>& error);

    std::shared_ptr<platform::WKWebView> webView_;
    std::shared_ptr<GADEventContext> context_;
    LoadCompletion loadCompletion_;
    std::weak_ptr<GADWebViewControllerDelegate> delegate_;
    bool iframeHandlerRegistered_ = false;
};
