#pragma once
// Runs a session's commands in the ad's own web view, on the main thread; does nothing once the
// web view is gone.

#include <memory>

#include "ads/measure/omid/GADOMIDJSExecutor.h"

namespace platform {
class WKWebView;
}

class GADOMIDWKWebViewJSExecutor : public GADOMIDJSExecutor {
public:
    explicit GADOMIDWKWebViewJSExecutor(const std::shared_ptr<platform::WKWebView>& webView) : webView_(webView) {}

    void injectJavaScriptFromString(const std::string& script) override;
    bool supportBackgroundThread() const override { return false; }
    std::shared_ptr<platform::WKWebView> webView() const { return webView_.lock(); }

private:
    std::weak_ptr<platform::WKWebView> webView_;
};
