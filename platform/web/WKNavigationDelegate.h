#pragma once
// Decides about a web view's navigations and hears how its loads go. All methods are called on
// the main thread. The web view holds its delegate weakly.
//
// Order for one navigation: decide policy, start (provisional), then either commit and finish
// or fail, or a provisional failure. A navigation cancelled by the policy decision reports
// nothing more. A load that replaces another before that one started leaves the earlier
// navigation silent; one that replaces a started load ends it with a failure (cancelled,
// NSURLErrorDomain -999) first.

#include <functional>
#include <memory>

#include "platform/foundation/Error.h"
#include "platform/web/WKNavigation.h"
#include "platform/web/WKNavigationAction.h"

namespace platform {

class WKWebView;

enum class WKNavigationActionPolicy : int { Cancel = 0, Allow = 1 };

class WKNavigationDelegate {
public:
    using DecisionHandler = std::function<void(WKNavigationActionPolicy)>;

    virtual ~WKNavigationDelegate() = default;

    // Every navigation, custom schemes included, of the main frame and of inner frames. The
    // handler must be called once, now or later; a handler dropped without a call cancels.
    // Default: allow.
    virtual void webViewDecidePolicyForNavigationAction(WKWebView& webView, const WKNavigationAction& action,
                                                        DecisionHandler decisionHandler) {
        decisionHandler(WKNavigationActionPolicy::Allow);
    }
    virtual void webViewDidStartProvisionalNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>& navigation) {}
    virtual void webViewDidCommitNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>& navigation) {}
    virtual void webViewDidFinishNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>& navigation) {}
    virtual void webViewDidFailNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>& navigation,
                                          const Error& error) {}
    virtual void webViewDidFailProvisionalNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>& navigation,
                                                     const Error& error) {}
    virtual void webViewWebContentProcessDidTerminate(WKWebView& webView) {}
};

}  // namespace platform
