/*
 * Picks an executor by the context's type: a web view is wrapped as it is, while a native context
 * gets a light executor with its scripts started.
 */
#include "ads/measure/omid/GADOMIDJSExecutorFactory.h"

#include "ads/measure/omid/GADOMIDAdSessionContext.h"
#include "ads/measure/omid/GADOMIDLightJSExecutor.h"
#include "ads/measure/omid/GADOMIDWKWebViewJSExecutor.h"

std::shared_ptr<GADOMIDJSExecutor> GADOMIDJSExecutorFactory::JSExecutorForContext(
    const std::shared_ptr<GADOMIDAdSessionContext>& context) {
    if (!context) return nullptr;
    switch (context->type()) {
        case GADOMIDAdSessionContextType::HTML:
        case GADOMIDAdSessionContextType::JavaScript: return JSExecutorWithWebView(context->webView());
        case GADOMIDAdSessionContextType::Native:
            return JSExecutorWithResources(context->injectedResources(), context->script());
    }
    // Reached only by a type outside the three cases; callers get the same null as for a missing
    // context.
    return nullptr;
}

std::shared_ptr<GADOMIDJSExecutor> GADOMIDJSExecutorFactory::JSExecutorWithWebView(
    const std::shared_ptr<platform::WKWebView>& webView) {
    if (!webView) return nullptr;
    return std::make_shared<GADOMIDWKWebViewJSExecutor>(webView);
}

std::shared_ptr<GADOMIDJSExecutor> GADOMIDJSExecutorFactory::JSExecutorWithResources(
    const std::map<std::string, std::shared_ptr<GADOMIDVerificationScriptResource>>& resources,
    const std::optional<std::string>& script) {
    auto executor = GADOMIDLightJSExecutor::lightJSExecutor();
    // A context without a service script skips this step, yet its resources are still loaded.
    if (script) executor->injectJavaScriptFromString(*script);
    for (const auto& [injectionId, resource] : resources) {
        // Null entries are skipped. Downloads start in order of injection identifier, because the
        // map sorts its keys.
        if (resource) executor->networkBridge()->injectJavaScriptFromURL(resource->URL(), injectionId);
    }
    return executor;
}
