#pragma once
// Answers a web view's requests that concern its surroundings. Called on the main thread; the
// web view holds its UI delegate weakly.

#include <memory>

#include "platform/web/WKNavigationAction.h"
#include "platform/web/WKWebViewConfiguration.h"

namespace platform {

class WKWebView;

class WKUIDelegate {
public:
    virtual ~WKUIDelegate() = default;

    // A page asks for a new window (window.open, a link with a target). Return a new web view made
    // with `configuration` (from within this call) to load it there, or nullptr to open nothing.
    // Default: nothing.
    virtual std::shared_ptr<WKWebView> webViewCreateWebViewWithConfiguration(WKWebView& webView,
                                                                             const WKWebViewConfiguration& configuration,
                                                                             const WKNavigationAction& action) {
        return nullptr;
    }
};

}  // namespace platform
