/*
 * Looks the web view up on each call, so a script that comes after its release is dropped.
 */
#include "ads/measure/omid/GADOMIDWKWebViewJSExecutor.h"

#include "platform/web/WKWebView.h"

void GADOMIDWKWebViewJSExecutor::injectJavaScriptFromString(const std::string& script) {
    if (auto webView = webView_.lock()) webView->evaluateJavaScript(script);
}
